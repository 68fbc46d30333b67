#pragma once
// Starting a desktop program the way the command layer needs it: no shell, the arguments exactly
// as given, nothing waited for or read, and no child left behind as a zombie.

#include <expected>
#include <string>
#include <vector>

namespace tolvaric {

// Starts `program` (looked up on PATH when it holds no "/") in a session of its own. Fails with the
// system's error text when it cannot be started (for example when it is not installed).
[[nodiscard]] std::expected<void, std::string> start_detached_program(
    const std::string& program, const std::vector<std::string>& arguments);

}  // namespace tolvaric
