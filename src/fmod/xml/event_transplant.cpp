#include "fmod/xml/event_transplant.h"

#include <unordered_set>
#include <vector>

#include "fmod/xml/block_edit.h"
#include "fmod/xml/pattern_cache.h"
#include "fmod/xml/regex_match.h"
#include "fmod/xml/xml_patterns.h"
#include "fmod/xml/xml_readers.h"
#include "fmod/xml/xml_renderers.h"

namespace tolvaric::fmod {

namespace {

// The leading spaces and tabs of a line.
std::string_view leading_blanks(std::string_view line) {
  return line.substr(0, line.find_first_not_of(" \t"));
}

// One level of the file's indentation: what a "<value>" line adds to its property line, or a
// "<destination>" line to its relationship line, taken from the first such pair of lines (whose
// outer line is indented by `outer` exactly, when given). Files saved with spaces thus get spaces
// in the lines a transplant puts in, and putting a block in where the same block stands gives the
// same bytes. A tab when the file shows no such pair of lines.
std::string_view indent_step(std::string_view text, std::optional<std::string_view> outer) {
  std::string_view previous;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(pos, end - pos);
    const std::string_view previous_blanks = leading_blanks(previous);
    const std::string_view blanks = leading_blanks(line);
    const std::string_view previous_tag = previous.substr(previous_blanks.size());
    const std::string_view tag = line.substr(blanks.size());
    const bool nested =
        (previous_tag.starts_with("<property") && tag.starts_with("<value>")) ||
        (previous_tag.starts_with("<relationship") && tag.starts_with("<destination>"));
    if (nested && (!outer || previous_blanks == *outer) && blanks.size() > previous_blanks.size() &&
        blanks.starts_with(previous_blanks)) {
      return blanks.substr(previous_blanks.size());
    }
    previous = line;
    pos = end + 1;
  }
  return "\t";
}

struct Indentation {
  std::string block;      // of the lines that start a rendered block
  std::string_view step;  // one level deeper
};

// The indentation of the Event object's relationship lines, else of its property lines. A
// relationship line without indentation gives DEFAULT_INDENT and does not fall back to the
// property lines. An Event object with neither kind of line is given two levels of the file's
// indentation.
Indentation block_indentation(std::string_view text, std::string_view event_block) {
  std::optional<RegexMatch> line = find_first_match(relationship_indent_regex(), event_block);
  if (!line) line = find_first_match(property_indent_regex(), event_block);
  if (line) {
    std::string block(line->groups[1].empty() ? DEFAULT_INDENT : line->groups[1]);
    const std::string_view step = indent_step(text, std::string_view(block));
    return {std::move(block), step};
  }
  const std::string_view step = indent_step(text, std::nullopt);
  std::string block(step);
  block += step;
  return {std::move(block), step};
}

std::string event_opening_tag(std::string_view id) {
  std::string tag = R"(<object class="Event" id=")";
  tag += id;
  tag += '"';
  return tag;
}

// The target's "output" relationship put into the first MixerInput object of new_text.
std::string keep_target_routing(std::string new_text, std::string_view target_text) {
  const std::string_view new_mixer =
      find_first_object_block("MixerInput", new_text).value_or(std::string_view());
  const std::string_view target_mixer =
      find_first_object_block("MixerInput", target_text).value_or(std::string_view());
  if (new_mixer.data() == nullptr || target_mixer.data() == nullptr) return new_text;

  const std::optional<std::string_view> target_output =
      find_first_relationship_block("output", target_mixer);
  if (!target_output) return new_text;
  // An output relationship is only ever replaced, never added.
  const std::optional<std::string_view> new_output =
      find_first_relationship_block("output", new_mixer);
  if (!new_output) return new_text;

  const auto at = static_cast<std::size_t>(new_output->data() - new_mixer.data());
  std::string routed_mixer;
  routed_mixer.reserve(new_mixer.size() - new_output->size() + target_output->size());
  routed_mixer += new_mixer.substr(0, at);
  routed_mixer += *target_output;
  routed_mixer += new_mixer.substr(at + new_output->size());
  return replace_first_occurrence(new_text, new_mixer, routed_mixer);
}

// Removes every mention of a cut track: "<destination>", a cut track's id and "</destination>",
// with the spaces and tabs before it and one carriage return and line feed after it. The id is
// the text up to the first "</destination>", looked up literally: a track id never becomes a
// pattern, so no id (whatever its length or characters) can make a search fail or slow down.
std::string drop_track_mentions(std::string_view text,
                                const std::unordered_set<std::string_view>& cut_tracks) {
  constexpr std::string_view open_tag = "<destination>";
  constexpr std::string_view close_tag = "</destination>";
  std::string out;
  out.reserve(text.size());
  std::size_t copied = 0;
  std::size_t pos = 0;
  // The first closing tag at or after some position, kept between rounds (see
  // for_each_destination).
  std::size_t close = 0;
  bool close_known = false;
  while (true) {
    const std::size_t open = text.find(open_tag, pos);
    if (open == std::string_view::npos) break;
    const std::size_t start = open + open_tag.size();
    if (!close_known || close < start) {
      close = text.find(close_tag, start);
      close_known = true;
    }
    if (close == std::string_view::npos) break;
    if (!cut_tracks.contains(text.substr(start, close - start))) {
      pos = start;
      continue;
    }
    std::size_t begin = open;
    while (begin > copied && (text[begin - 1] == ' ' || text[begin - 1] == '\t'))
      --begin;
    std::size_t end = close + close_tag.size();
    if (end < text.size() && text[end] == '\r') ++end;
    if (end < text.size() && text[end] == '\n') ++end;
    out += text.substr(copied, begin - copied);
    copied = end;
    pos = end;
  }
  out += text.substr(copied);
  return out;
}

// Drops the automation tracks whose "automator" relationship names a left-out automator, every
// destination line that mentions a dropped track, and "automationTracks" relationships left empty.
// Each step is one pass over the text, whatever the number of tracks.
std::string cut_left_out_automation(std::string_view donor_text,
                                    const std::set<std::string, std::less<>>& left_out) {
  std::string kept;
  kept.reserve(donor_text.size());
  std::unordered_set<std::string_view> cut_tracks;
  std::size_t copied = 0;
  for_each_match(automation_track_regex(), donor_text, [&](const RegexMatch& track) {
    bool cut = false;
    for (const std::string& automator : relationship_destinations(track.groups[2], "automator")) {
      if (left_out.contains(automator)) {
        cut = true;
        break;
      }
    }
    if (!cut) return;
    kept += donor_text.substr(copied, track.begin_in(donor_text) - copied);
    copied = track.end_in(donor_text);
    cut_tracks.insert(track.groups[1]);
  });
  kept += donor_text.substr(copied);
  if (cut_tracks.empty()) return kept;
  return replace_all_matches(empty_automation_tracks_regex(), drop_track_mentions(kept, cut_tracks),
                             "");
}

}  // namespace

std::string rewrite_event_identity(std::string_view donor_text, std::string_view target_text,
                                   const TransplantIdentity& target, bool keep_routing) {
  const std::string_view donor_event =
      find_first_object_block("Event", donor_text).value_or(std::string_view());
  if (donor_event.data() == nullptr) return std::string(donor_text);
  const std::string_view target_event =
      find_first_object_block("Event", target_text).value_or(std::string_view());

  const Indentation indentation = block_indentation(donor_text, donor_event);
  const std::string& indent = indentation.block;
  const std::string_view step = indentation.step;
  const auto first_relationship = [](std::string_view name, std::string_view text) {
    return find_first_relationship_block(name, text).value_or(std::string_view());
  };
  std::string folder_block(first_relationship("folder", target_event));
  if (folder_block.empty()) {
    std::vector<std::string> folder_ids;
    if (target.folderId && !target.folderId->empty()) folder_ids.emplace_back(*target.folderId);
    folder_block = render_relationship_block(indent, "folder", folder_ids, step);
  }
  std::string banks_block(first_relationship("banks", target_event));
  if (banks_block.empty()) {
    banks_block = render_relationship_block(indent, "banks", target.banks, step);
  }
  const std::string name_block = render_property_block(indent, "name", target.name, step);

  std::string event =
      replace_first_match(event_opening_regex(), donor_event, event_opening_tag(target.id));
  event = upsert_found_block(event, find_first_property_block("name", event), next_property_regex(),
                             name_block, step);
  if (!folder_block.empty()) {
    event = upsert_found_block(event, find_first_relationship_block("folder", event),
                               next_relationship_regex(), folder_block, step);
  }
  if (!banks_block.empty()) {
    event = upsert_found_block(event, find_first_relationship_block("banks", event),
                               next_relationship_regex(), banks_block, step);
  }
  std::string new_text = replace_first_occurrence(donor_text, donor_event, event);
  if (!keep_routing) return new_text;
  return keep_target_routing(std::move(new_text), target_text);
}

std::string transplant_event_xml(std::string_view donor_text, std::string_view target_text,
                                 const TransplantIdentity& target,
                                 const TransplantOptions& options) {
  const bool keep_routing = !options.donorRoutingEvents.contains(target.path);
  if (options.leftOutAutomators.empty()) {
    return rewrite_event_identity(donor_text, target_text, target, keep_routing);
  }
  const std::string trimmed = cut_left_out_automation(donor_text, options.leftOutAutomators);
  return rewrite_event_identity(trimmed, target_text, target, keep_routing);
}

}  // namespace tolvaric::fmod
