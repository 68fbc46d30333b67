#pragma once
// Internal faults of the engine: a worker thread that cannot start or ends abnormally, a broken
// invariant. They are not user-facing messages; they end the caller's operation abnormally and the
// job layer turns them into its own failure.

#include <stdexcept>
#include <string>

namespace tolvaric::fmod {

class InternalFault : public std::runtime_error {
 public:
  explicit InternalFault(const std::string& what) : std::runtime_error(what) {}
};

}  // namespace tolvaric::fmod
