/*
 * One table holds the text of each mode: printing and streaming look it up there, and parsing
 * compares against the looked-up word, so the spellings read and written cannot drift apart.
 */
#include "fmod/apply/apply_mode.h"

#include "support/enum_text.h"

#include <ostream>

namespace tolvaric::fmod {
namespace {

constexpr EnumTextTable<ApplyMode, 2> APPLY_MODE_TEXTS{{
    {ApplyMode::Copy, "copy"},
    {ApplyMode::Direct, "direct"},
}};
static_assert(enum_table_in_order(APPLY_MODE_TEXTS));

}  // namespace

std::string_view to_text(ApplyMode mode) {
  return enum_text(APPLY_MODE_TEXTS, mode);
}

ApplyMode parse_apply_mode(std::string_view text) {
  return text == to_text(ApplyMode::Direct) ? ApplyMode::Direct : ApplyMode::Copy;
}

std::ostream& operator<<(std::ostream& out, ApplyMode mode) {
  return out << to_text(mode);
}

}  // namespace tolvaric::fmod
