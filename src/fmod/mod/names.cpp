#include "fmod/mod/names.h"

#include <algorithm>
#include <array>
#include <string>

#include "support/unicode.h"

namespace tolvaric::fmod {

namespace {

// Decodes well-formed UTF-8 one scalar value at a time. Callers pass text that has already been
// made well-formed.
class CodePoints {
 public:
  explicit CodePoints(std::string_view text) : text_(text) {}

  bool done() const { return pos_ >= text_.size(); }

  char32_t next() {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text_[pos_ + k]); };
    const unsigned char b0 = byte(0);
    char32_t c;
    std::size_t length;
    if (b0 < 0x80) {
      c = b0;
      length = 1;
    } else if (b0 < 0xE0) {
      c = ((b0 & 0x1Fu) << 6) | (byte(1) & 0x3Fu);
      length = 2;
    } else if (b0 < 0xF0) {
      c = ((b0 & 0x0Fu) << 12) | ((byte(1) & 0x3Fu) << 6) | (byte(2) & 0x3Fu);
      length = 3;
    } else {
      c = ((b0 & 0x07u) << 18) | ((byte(1) & 0x3Fu) << 12) | ((byte(2) & 0x3Fu) << 6) |
          (byte(3) & 0x3Fu);
      length = 4;
    }
    pos_ += length;
    return c;
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

// Holds a well-formed copy only when the text needs one, so the common case allocates nothing.
class WellFormed {
 public:
  explicit WellFormed(std::string_view text) : view_(text) {
    if (!is_valid_utf8(text)) {
      repaired_ = decode_utf8_lossy(text);
      view_ = repaired_;
    }
  }
  WellFormed(const WellFormed&) = delete;
  WellFormed& operator=(const WellFormed&) = delete;

  std::string_view view() const { return view_; }

 private:
  std::string repaired_;
  std::string_view view_;
};

constexpr std::array<std::uint8_t, 128> make_ascii_punctuation_keys() {
  std::array<std::uint8_t, 128> keys{};
  for (std::size_t i = 0; i < NAME_PUNCTUATION_ORDER.size(); ++i) {
    keys[NAME_PUNCTUATION_ORDER[i]] = static_cast<std::uint8_t>(i + 1);
  }
  return keys;
}

constexpr auto kPunctuationKeys = make_ascii_punctuation_keys();

bool is_ascii_upper(char32_t c) {
  return c >= U'A' && c <= U'Z';
}

}  // namespace

std::uint32_t name_char_key(char32_t c) {
  if (c < 128 && kPunctuationKeys[c] != 0) return kPunctuationKeys[c];
  if (c >= U'0' && c <= U'9') return static_cast<std::uint32_t>(c) + 52;
  if (is_ascii_upper(c) || (c >= U'a' && c <= U'z'))
    return static_cast<std::uint32_t>(c | 0x20) + 103;
  return static_cast<std::uint32_t>(c) + 65536;
}

std::vector<std::uint32_t> name_sort_keys(std::string_view text) {
  const WellFormed well_formed(text);
  std::vector<std::uint32_t> keys;
  keys.reserve(well_formed.view().size());
  for (CodePoints points(well_formed.view()); !points.done();) {
    keys.push_back(name_char_key(points.next()));
  }
  return keys;
}

std::strong_ordering compare_names(std::string_view a, std::string_view b) {
  // Paths in one sort share long ASCII prefixes. Equal ASCII bytes are equal characters with equal
  // keys under any decoding (an ASCII byte is never part of another sequence), so skip them.
  std::size_t same = 0;
  const std::size_t shorter = std::min(a.size(), b.size());
  while (same < shorter && a[same] == b[same] && static_cast<unsigned char>(a[same]) < 0x80) {
    ++same;
  }
  const WellFormed text_a(a.substr(same));
  const WellFormed text_b(b.substr(same));

  // Keys are computed as the texts are walked; nothing is kept between comparisons.
  CodePoints points_a(text_a.view());
  CodePoints points_b(text_b.view());
  bool case_decided = false;
  std::strong_ordering by_case = std::strong_ordering::equal;
  while (!points_a.done() && !points_b.done()) {
    const char32_t ca = points_a.next();
    const char32_t cb = points_b.next();
    const std::uint32_t ka = name_char_key(ca);
    const std::uint32_t kb = name_char_key(cb);
    if (ka != kb) return ka <=> kb;
    if (!case_decided && ca != cb) {
      // Equal keys on different characters: the same ASCII letter in two cases.
      case_decided = true;
      by_case = is_ascii_upper(ca) ? std::strong_ordering::greater : std::strong_ordering::less;
    }
  }
  if (!points_a.done()) return std::strong_ordering::greater;
  if (!points_b.done()) return std::strong_ordering::less;
  return by_case;
}

bool name_order_is_less(const std::filesystem::path& a, const std::filesystem::path& b) {
  // compare_names reads ill-formed bytes as U+FFFD itself, exactly as the lossy path text would.
  return compare_names(a.native(), b.native()) < 0;
}

}  // namespace tolvaric::fmod
