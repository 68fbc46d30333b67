#pragma once
// The texts of a closed set of codes: one table per enum class, in the order of its values, read
// in both directions. The enum travels through the engine; its text appears only where JSON or
// arguments are written or read, so a slip in a literal cannot silently become a new code.

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace tolvaric {

template <class Enum>
struct EnumText {
  Enum value;
  std::string_view text;
};

template <class Enum, std::size_t N>
using EnumTextTable = std::array<EnumText<Enum>, N>;

// True when entry i holds the value i, which lets enum_text index the table directly. Every
// table states it in a static_assert beside its definition.
template <class Enum, std::size_t N>
constexpr bool enum_table_in_order(const EnumTextTable<Enum, N>& table) {
  for (std::size_t i = 0; i < N; ++i) {
    if (static_cast<std::size_t>(table[i].value) != i) return false;
  }
  return true;
}

template <class Enum, std::size_t N>
constexpr std::string_view enum_text(const EnumTextTable<Enum, N>& table, Enum value) {
  return table[static_cast<std::size_t>(value)].text;
}

// The value whose text is exactly `text` (no trimming, no case folding), or none.
template <class Enum, std::size_t N>
constexpr std::optional<Enum> enum_from_text(const EnumTextTable<Enum, N>& table,
                                             std::string_view text) {
  for (const EnumText<Enum>& entry : table) {
    if (entry.text == text) return entry.value;
  }
  return std::nullopt;
}

}  // namespace tolvaric
