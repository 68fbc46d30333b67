/*
 * Turns JSON text into a StudioCheck and back. Reading parses the text into a value, scans the
 * same text a second time for repeated keys, and then hands each field to read_field by its index
 * in CHECK_FIELDS, which picks the reader for that field's type. The object form and the array
 * form share that index, so the table and the switch must keep one order. The first failure ends
 * the read, and its message travels up unchanged as the error. Writing builds the value key by key
 * and prints it compactly.
 */
#include "fmod/studio_check/studio_report.h"
#include "support/json.h"

#include <limits>
#include <unordered_set>

namespace tolvaric::fmod {

namespace {

using Unexpected = std::unexpected<std::string>;

// Accepts both integer kinds the JSON library stores. A number written with a fraction, such as
// 3.0, is held as a float and refused; so is 18446744073709551616, which is too large for 64 bits
// and which the parser therefore also holds as a float.
[[nodiscard]] std::expected<std::uint64_t, std::string> read_unsigned(const Json& value,
                                                                      std::string_view field) {
  // is_number_integer is true for unsigned values as well, so this test has to come first; a value
  // above the signed maximum would otherwise go through the signed read and come out negative.
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  if (value.is_number_integer()) {
    std::int64_t v = value.get<std::int64_t>();
    if (v >= 0) return static_cast<std::uint64_t>(v);
    return Unexpected("negative value for " + std::string(field));
  }
  return Unexpected("expected an unsigned integer for " + std::string(field));
}

[[nodiscard]] std::expected<std::int64_t, std::string> read_signed(const Json& value,
                                                                   std::string_view field) {
  // The library's integer test covers unsigned numbers too, so they are excluded here and go
  // through the range check below.
  if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<std::int64_t>();
  if (value.is_number_unsigned()) {
    std::uint64_t v = value.get<std::uint64_t>();
    // 9223372036854775807 still fits; 9223372036854775808 is refused instead of wrapping to a
    // negative number.
    if (v <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return static_cast<std::int64_t>(v);
    }
    return Unexpected("value out of range for " + std::string(field));
  }
  return Unexpected("expected an integer for " + std::string(field));
}

[[nodiscard]] std::expected<std::string, std::string> read_text(const Json& value,
                                                                std::string_view field) {
  if (value.is_string()) return value.get<std::string>();
  return Unexpected("expected a string for " + std::string(field));
}

// One entry that is not a string fails the whole list; an empty array gives an empty list.
[[nodiscard]] std::expected<std::vector<std::string>, std::string> read_texts(
    const Json& value, std::string_view field) {
  if (!value.is_array()) return Unexpected("expected a list for " + std::string(field));
  std::vector<std::string> out;
  out.reserve(value.size());
  for (const Json& entry : value) {
    if (!entry.is_string()) return Unexpected("expected strings in " + std::string(field));
    out.push_back(entry.get<std::string>());
  }
  return out;
}

constexpr std::string_view COUNTS_FIELDS[] = {"missingAsset", "noAudio", "notFound"};

// Takes the counts from an object by name or from an array by position: [4, 1] gives missingAsset
// 4 and noAudio 1 and leaves notFound at 0. Any other kind of value, null included, fails.
[[nodiscard]] std::expected<StudioCounts, std::string> read_counts(const Json& value) {
  StudioCounts counts;
  // Points at the members in the order of COUNTS_FIELDS, so one index serves for both the name and
  // the destination; the literal 3 below is the length of both arrays.
  std::uint64_t* slots[] = {&counts.missingAsset, &counts.noAudio, &counts.notFound};
  if (value.is_object()) {
    for (std::size_t i = 0; i < 3; ++i) {
      auto it = value.find(std::string(COUNTS_FIELDS[i]));
      if (it == value.end()) continue;
      auto number = read_unsigned(*it, COUNTS_FIELDS[i]);
      if (!number) return Unexpected(number.error());
      *slots[i] = *number;
    }
    return counts;
  }
  if (value.is_array()) {
    // Checked before the loop, which uses the position in the JSON array to index two arrays of
    // three.
    if (value.size() > 3) return Unexpected("too many values for counts");
    for (std::size_t i = 0; i < value.size(); ++i) {
      auto number = read_unsigned(value[i], COUNTS_FIELDS[i]);
      if (!number) return Unexpected(number.error());
      *slots[i] = *number;
    }
    return counts;
  }
  return Unexpected("expected an object for counts");
}

// A name's position here is the field's index everywhere: the case numbers in read_field and the
// place in the array form. Adding or moving a name means changing the switch too, and it shifts
// what an array report's values mean.
constexpr std::string_view CHECK_FIELDS[] = {"assetsChecked", "checked",      "counts",  "errors",
                                             "eventCount",    "missingAsset", "noAudio", "notFound",
                                             "seconds",       "sounds",       "version"};

// Stores one field's value, by its index in declaration order.
[[nodiscard]] std::expected<void, std::string> read_field(StudioCheck& check, std::size_t index,
                                                          const Json& value) {
  std::string_view name = CHECK_FIELDS[index];
  // This helper and set_texts write to the slot only after the whole value has been read, so a
  // failure leaves the field as it was.
  auto set_unsigned = [&](std::uint64_t& slot) -> std::expected<void, std::string> {
    auto number = read_unsigned(value, name);
    if (!number) return Unexpected(number.error());
    slot = *number;
    return {};
  };
  auto set_texts = [&](std::vector<std::string>& slot) -> std::expected<void, std::string> {
    auto texts = read_texts(value, name);
    if (!texts) return Unexpected(texts.error());
    slot = std::move(*texts);
    return {};
  };
  switch (index) {
    case 0:
      return set_unsigned(check.assetsChecked);
    case 1:
      return set_unsigned(check.checked);
    case 2: {
      auto counts = read_counts(value);
      if (!counts) return Unexpected(counts.error());
      check.counts = *counts;
      return {};
    }
    case 3:
      return set_texts(check.errors);
    // The one signed number of the report, so a value such as -1 is accepted here and refused for
    // the other numeric fields.
    case 4: {
      auto number = read_signed(value, name);
      if (!number) return Unexpected(number.error());
      check.eventCount = *number;
      return {};
    }
    case 5:
      return set_texts(check.missingAsset);
    case 6:
      return set_texts(check.noAudio);
    case 7:
      return set_texts(check.notFound);
    case 8:
      return set_unsigned(check.seconds);
    case 9:
      return set_unsigned(check.sounds);
    // Within the table only index 10, version, gets here; a field added to the table without a
    // case of its own would land here too.
    default: {
      auto text = read_text(value, name);
      if (!text) return Unexpected(text.error());
      check.version = std::move(*text);
      return {};
    }
  }
}

// Notes whether any object repeats a key while the text is read once, without building a value.
// The key sets live on a stack of the open containers, so each event costs the same whatever the
// size of the enclosing containers.
class RepeatedKeyFinder final : public nlohmann::json_sax<Json> {
 public:
  bool repeated() const { return repeated_; }

  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override {
    open_.emplace_back();
    return true;
  }
  bool key(string_t& key) override {
    // A key arrives only inside an object, so start_object has already pushed the set that back()
    // returns. {"a":{"a":1}} is no repeat, because the inner object has its own set; {"a":1,"a":2}
    // stops at the second a.
    if (!open_.back().insert(key).second) {
      repeated_ = true;
      return false;  // one repeat decides; the rest of the text need not be read
    }
    return true;
  }
  bool end_object() override {
    open_.pop_back();
    return true;
  }
  bool start_array(std::size_t) override {
    // An array gets a set that stays empty, so that end_array can pop without dropping the keys of
    // the enclosing object.
    open_.emplace_back();
    return true;
  }
  bool end_array() override {
    open_.pop_back();
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  // The keys each open container has had so far (none for an array).
  std::vector<std::unordered_set<std::string>> open_;
  bool repeated_ = false;
};

// Parses JSON and refuses an object that repeats a key; the parsed value alone cannot tell, as
// later duplicates silently replace earlier ones.
[[nodiscard]] std::expected<Json, std::string> parse_without_repeated_keys(std::string_view text) {
  // With exceptions off, bad syntax or trailing text gives a discarded value instead of a throw.
  Json value = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return Unexpected("not a JSON text");
  RepeatedKeyFinder finder;
  // The result can be ignored: the text has already parsed, so the scan stops early only for a
  // repeated key, and repeated() tells that.
  Json::sax_parse(text.begin(), text.end(), &finder);
  if (finder.repeated()) return Unexpected("a key occurs twice in one object");
  return value;
}

}  // namespace

// The repeated-key check covers the whole text, so a repeat inside an unknown key's value fails
// the read even though that value is otherwise skipped. An empty object or array gives a default
// StudioCheck.
std::expected<StudioCheck, std::string> read_studio_check(std::string_view text) {
  auto parsed = parse_without_repeated_keys(text);
  if (!parsed) return Unexpected(parsed.error());
  const Json& value = *parsed;
  StudioCheck check;
  constexpr std::size_t field_count = std::size(CHECK_FIELDS);
  if (value.is_object()) {
    for (std::size_t i = 0; i < field_count; ++i) {
      auto it = value.find(std::string(CHECK_FIELDS[i]));
      if (it == value.end()) continue;
      if (auto stored = read_field(check, i, *it); !stored) return Unexpected(stored.error());
    }
    return check;
  }
  if (value.is_array()) {
    // Keeps the index within CHECK_FIELDS. A shorter array leaves the later fields at their
    // defaults: [7, 5] sets assetsChecked to 7 and checked to 5.
    if (value.size() > field_count) return Unexpected("too many values for a check report");
    for (std::size_t i = 0; i < value.size(); ++i) {
      if (auto stored = read_field(check, i, value[i]); !stored) return Unexpected(stored.error());
    }
    return check;
  }
  return Unexpected("expected an object for a check report");
}

// The key names are written out here, apart from CHECK_FIELDS and COUNTS_FIELDS, and must match
// them: read_studio_check would skip a differing key as unknown and leave its field at the
// default.
Json to_json(const StudioCheck& check) {
  Json counts = Json::object();
  counts["missingAsset"] = check.counts.missingAsset;
  counts["noAudio"] = check.counts.noAudio;
  counts["notFound"] = check.counts.notFound;
  Json out = Json::object();
  out["assetsChecked"] = check.assetsChecked;
  out["checked"] = check.checked;
  out["counts"] = std::move(counts);
  out["errors"] = check.errors;
  out["eventCount"] = check.eventCount;
  out["missingAsset"] = check.missingAsset;
  out["noAudio"] = check.noAudio;
  out["notFound"] = check.notFound;
  out["seconds"] = check.seconds;
  out["sounds"] = check.sounds;
  out["version"] = check.version;
  return out;
}

std::string write_studio_check(const StudioCheck& check) {
  return to_compact_json(to_json(check));
}

}  // namespace tolvaric::fmod
