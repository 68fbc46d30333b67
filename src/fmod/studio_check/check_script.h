#pragma once
// The script that FMOD Studio runs to verify a migrated copy: one fixed text (plain ES5, since the
// age of FMOD Studio's script engine is unknown) with two placeholders that the run fills in.
// The script prints one line: CHECK_MARKER followed by its findings as compact JSON.

#include <string>
#include <string_view>
#include <vector>

namespace tolvaric::fmod {

inline constexpr std::string_view CHECK_MARKER = "KWELB_CHECK ";
inline constexpr std::string_view CHECK_IDS_PLACEHOLDER = "__IDS__";
inline constexpr std::string_view CHECK_MARKER_PLACEHOLDER = "__MARKER__";

// The script with its placeholders, line ends "\n" only.
std::string_view check_script_template();

// The event ids as a compact JSON array of strings that is also a valid ES5 literal:
// U+2028 and U+2029, which older engines reject inside string literals, are written escaped.
std::string check_ids_literal(const std::vector<std::string>& event_ids);

// The script ready to run: the ids literal in place of "__IDS__" and CHECK_MARKER in place of
// "__MARKER__".
std::string render_check_script(const std::vector<std::string>& event_ids);

}  // namespace tolvaric::fmod
