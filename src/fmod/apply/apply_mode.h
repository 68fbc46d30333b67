#pragma once
// Where an apply writes: into a new copy of the target inside an output folder, or into the
// target itself. The text is read where the page's payload or a command line is read, and
// written only into the result and the manifest.

#include <iosfwd>
#include <string_view>

namespace tolvaric::fmod {

enum class ApplyMode {
  Copy,    // "copy"
  Direct,  // "direct"
};

// "copy" or "direct".
std::string_view to_text(ApplyMode mode);

// Direct only for exactly "direct": anything else, the empty text included, writes a copy, which
// never touches the user's project.
ApplyMode parse_apply_mode(std::string_view text);

std::ostream& operator<<(std::ostream& out, ApplyMode mode);

}  // namespace tolvaric::fmod
