#include "engine_cli/engine_cli.h"
#include "engine_cli/selection_file.h"
#include "fmod/apply/apply_migration.h"
#include "support/json.h"

namespace tolvaric::engine_cli {

CommandResult run_apply(const ParsedArguments& arguments, const CommandContext& context) {
  fmod::ApplyRequest request;
  request.applyMode = arguments.value("mode").value_or("copy");
  request.targetProjectPath = arguments.positionals[0];
  request.donorProjectPath = arguments.positionals[1];
  request.outputRootPath = arguments.value("output").value_or("");
  request.scope = arguments.value("scope").value_or("");
  if (auto file = arguments.value("selection")) {
    auto read = read_selection_file(*file);
    if (!read) return std::unexpected(read.error());
    request.eventSelection = std::move(*read);
  }

  // The interrupt handler only sets the tool's flag; it reaches the job as a cancel request at
  // the next progress record, so that past a direct apply's commit point it is refused as the
  // application's cancel button would be.
  fmod::JobCancellation job;
  const auto forward_cancel = [&job, &context] {
    if (context.cancel.load() && !job.cancel.load()) fmod::request_job_cancel(job);
  };
  forward_cancel();
  const fmod::ProgressCallback progress = [&](fmod::Progress record) {
    forward_cancel();
    context.progress(std::move(record));
  };
  auto result = fmod::apply_migration(request, nullptr, progress, job);
  if (!result) return std::unexpected(result.error());
  return to_compact_json(fmod::apply_result_json(*result));
}

}  // namespace tolvaric::engine_cli
