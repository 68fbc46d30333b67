#include "fmod/xml/event_transplant.h"

#include <vector>

#include "fmod/xml/block_edit.h"
#include "fmod/xml/pattern_cache.h"
#include "fmod/xml/pattern_syntax.h"
#include "fmod/xml/regex_match.h"
#include "fmod/xml/xml_patterns.h"
#include "fmod/xml/xml_readers.h"
#include "fmod/xml/xml_renderers.h"

namespace tolvaric::fmod {

namespace {

std::string_view first_match_text(const re2::RE2& re, std::string_view text) {
  std::optional<RegexMatch> match = find_first_match(re, text);
  return match ? match->groups[0] : std::string_view();
}

// The indentation of the Event object's relationship lines, else of its property lines. A
// relationship line without indentation does not fall back to the property lines.
std::string_view block_indentation(std::string_view event_block) {
  std::optional<RegexMatch> line = find_first_match(relationship_indent_regex(), event_block);
  if (!line) line = find_first_match(property_indent_regex(), event_block);
  if (line && !line->groups[1].empty()) return line->groups[1];
  return DEFAULT_INDENT;
}

std::string event_opening_tag(std::string_view id) {
  std::string tag = "<object class=\"Event\" id=\"";
  tag += id;
  tag += '"';
  return tag;
}

// The target's "output" relationship put into the first MixerInput object of new_text.
std::string keep_target_routing(std::string new_text, std::string_view target_text) {
  const XmlPattern mixer_input = object_block_regex("MixerInput");
  const std::string_view new_mixer = first_match_text(*mixer_input, new_text);
  const std::string_view target_mixer = first_match_text(*mixer_input, target_text);
  if (new_mixer.data() == nullptr || target_mixer.data() == nullptr) return new_text;

  const XmlPattern output = relationship_block_regex("output");
  const std::string_view target_output = first_match_text(*output, target_mixer);
  if (target_output.data() == nullptr) return new_text;
  // An output relationship is only ever replaced, never added.
  if (!find_first_match(*output, new_mixer)) return new_text;

  const std::string routed_mixer = replace_first_match(*output, new_mixer, target_output);
  return replace_first_occurrence(new_text, new_mixer, routed_mixer);
}

// Drops the automation tracks whose "automator" relationship names a left-out automator, every
// destination line that mentions a dropped track, and "automationTracks" relationships left empty.
std::string cut_left_out_automation(std::string_view donor_text,
                                    const std::set<std::string, std::less<>>& left_out) {
  std::string kept;
  kept.reserve(donor_text.size());
  std::vector<std::string_view> cut_tracks;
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
    cut_tracks.push_back(track.groups[1]);
  });
  kept += donor_text.substr(copied);
  if (cut_tracks.empty()) return kept;

  for (const std::string_view track_id : cut_tracks) {
    std::string mention(TRACK_MENTION_PREFIX);
    mention += escape_pattern(track_id);
    mention += TRACK_MENTION_SUFFIX;
    const XmlPattern mention_regex = compile_xml_pattern(mention, "track mention regex");
    kept = replace_all_matches(*mention_regex, kept, "");
  }
  return replace_all_matches(empty_automation_tracks_regex(), kept, "");
}

}  // namespace

std::string rewrite_event_identity(std::string_view donor_text, std::string_view target_text,
                                   const TransplantIdentity& target, bool keep_routing) {
  const XmlPattern event_block = object_block_regex("Event");
  const std::string_view donor_event = first_match_text(*event_block, donor_text);
  if (donor_event.data() == nullptr) return std::string(donor_text);
  const std::string_view target_event = first_match_text(*event_block, target_text);

  const std::string_view indent = block_indentation(donor_event);
  const XmlPattern folder = relationship_block_regex("folder");
  const XmlPattern banks = relationship_block_regex("banks");

  std::string folder_block(first_match_text(*folder, target_event));
  if (folder_block.empty()) {
    std::vector<std::string> folder_ids;
    if (target.folderId && !target.folderId->empty()) folder_ids.emplace_back(*target.folderId);
    folder_block = render_relationship_block(indent, "folder", folder_ids);
  }
  std::string banks_block(first_match_text(*banks, target_event));
  if (banks_block.empty()) banks_block = render_relationship_block(indent, "banks", target.banks);
  const std::string name_block = render_property_block(indent, "name", target.name);

  std::string event =
      replace_first_match(event_opening_regex(), donor_event, event_opening_tag(target.id));
  event = upsert_xml_block(event, *property_block_regex("name"), next_property_regex(), name_block);
  if (!folder_block.empty()) {
    event = upsert_xml_block(event, *folder, next_relationship_regex(), folder_block);
  }
  if (!banks_block.empty()) {
    event = upsert_xml_block(event, *banks, next_relationship_regex(), banks_block);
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
