// Must not compile: it drops the std::expected of an engine function, whose failure would be lost.
// CompileChecks.DroppedResultFailsTheBuild builds it and expects the compiler's error.
#include "fmod/mod/cancellation.h"

void drop_the_result(const tolvaric::fmod::CancelFlag& cancel) {
  tolvaric::fmod::check_cancelled(cancel);  // NOLINT(bugprone-unused-return-value)
}
