#pragma once
// The event transplant: the donor project's event file, edited to carry the identity (GUID, name,
// folder, banks) and, unless told otherwise, the output routing of the target project's event
// with the same path, after cutting the automation tracks of left-out automators.
//
// The result is a pure function of its inputs: the plan's identical-destination check, the apply
// step and the validation of an applied project all compute it and compare results byte for byte.

#include <concepts>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>

namespace tolvaric::fmod {

// Indentation of rendered blocks when the donor's Event object offers none.
inline constexpr std::string_view DEFAULT_INDENT = "\t\t";

struct TransplantOptions {
  // Automator ids (exact text, braces included) whose automation tracks must not be carried over.
  std::set<std::string, std::less<>> leftOutAutomators;
  // Event paths for which the donor's own output routing stays.
  std::set<std::string, std::less<>> donorRoutingEvents;
};

// The five fields of the target's event record that a transplant reads.
struct TransplantIdentity {
  std::string_view id;
  std::string_view path;
  std::string_view name;
  std::optional<std::string_view> folderId;
  std::span<const std::string> banks;
};

// Any event record with these fields (the inventory's EventRecord) can stand for the target.
template <typename Record>
concept EventIdentityRecord = requires(const Record& record) {
  { record.id } -> std::convertible_to<std::string_view>;
  { record.path } -> std::convertible_to<std::string_view>;
  { record.name } -> std::convertible_to<std::string_view>;
  { record.folderId.has_value() } -> std::convertible_to<bool>;
  { *record.folderId } -> std::convertible_to<std::string_view>;
  { record.banks } -> std::convertible_to<std::span<const std::string>>;
};

template <EventIdentityRecord Record>
TransplantIdentity transplant_identity(const Record& record) {
  TransplantIdentity identity{record.id, record.path, record.name, std::nullopt, record.banks};
  if (record.folderId.has_value()) identity.folderId = std::string_view(*record.folderId);
  return identity;
}

// donor_text with its first Event object carrying the target's id and name, the folder and banks
// relationships of the target text's Event object (rendered from the record when it has none) and,
// when keep_routing holds, the target's "output" relationship in the first MixerInput object.
std::string rewrite_event_identity(std::string_view donor_text, std::string_view target_text,
                                   const TransplantIdentity& target, bool keep_routing);

// Cuts the automation tracks of left-out automators from donor_text, then rewrites the identity;
// the donor's routing stays for events named in donorRoutingEvents.
std::string transplant_event_xml(std::string_view donor_text, std::string_view target_text,
                                 const TransplantIdentity& target,
                                 const TransplantOptions& options);

template <EventIdentityRecord Record>
std::string rewrite_event_identity(std::string_view donor_text, std::string_view target_text,
                                   const Record& target, bool keep_routing) {
  return rewrite_event_identity(donor_text, target_text, transplant_identity(target), keep_routing);
}

template <EventIdentityRecord Record>
std::string transplant_event_xml(std::string_view donor_text, std::string_view target_text,
                                 const Record& target, const TransplantOptions& options) {
  return transplant_event_xml(donor_text, target_text, transplant_identity(target), options);
}

}  // namespace tolvaric::fmod
