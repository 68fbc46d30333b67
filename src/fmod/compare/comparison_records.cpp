/*
 * Turns a finished project comparison into JSON and maps its three enums to and from their fixed
 * texts. The to_json overloads nest: the project form calls the summary and list forms, a list
 * calls the form of its item type, and an event calls those of its two sides and its key
 * statistics. Nothing is computed or checked on the way, so values appear as the comparison left
 * them. A field added to one of these structs stays out of the JSON until its to_json assigns it.
 */
#include "fmod/compare/comparison_records.h"
#include "support/enum_text.h"
#include "support/json.h"

#include <ostream>

namespace tolvaric::fmod {

namespace {

// These texts serve both to_text and parse_comparison_strategy, so changing one changes the JSON
// and also stops the old text from being read back.
constexpr EnumTextTable<ComparisonStrategy, 8> STRATEGY_TEXTS{{
    {ComparisonStrategy::AudioTable, "audio_table_migration_candidate"},
    {ComparisonStrategy::ProgrammerNoKeys, "preserve_target_programmer_no_keys"},
    {ComparisonStrategy::DirectCompare, "direct_event_compare_candidate"},
    {ComparisonStrategy::DonorIncomplete, "preserve_target_donor_direct_incomplete"},
    {ComparisonStrategy::NoDonorDirect, "preserve_target_no_donor_direct"},
    {ComparisonStrategy::ManualTransplant, "manual_transplant_candidate"},
    {ComparisonStrategy::ManualReview, "manual_review_empty_target"},
    {ComparisonStrategy::PreserveTarget, "preserve_target"},
}};
// Stops the build when the table fails the order check, so a new enumerator needs its row, the new
// table size and the right position together.
static_assert(enum_table_in_order(STRATEGY_TEXTS));

constexpr EnumTextTable<ComparisonRisk, 3> RISK_TEXTS{{
    {ComparisonRisk::Low, "low"},
    {ComparisonRisk::Medium, "medium"},
    {ComparisonRisk::High, "high"},
}};
static_assert(enum_table_in_order(RISK_TEXTS));

constexpr EnumTextTable<DirectAudioQuality, 5> QUALITY_TEXTS{{
    {DirectAudioQuality::NoDirectAudio, "no_direct_audio"},
    {DirectAudioQuality::Complete, "complete_asset_files"},
    {DirectAudioQuality::SomeAssetsMissing, "metadata_but_some_assets_missing"},
    {DirectAudioQuality::CacheNeeded, "cache_needed_for_some_refs"},
    {DirectAudioQuality::Incomplete, "incomplete_or_missing_refs"},
}};
static_assert(enum_table_in_order(QUALITY_TEXTS));

// The argument's enum type picks the to_text overload; the view is then copied into a string that
// the JSON value can take.
std::string text_of(auto value) {
  return std::string(to_text(value));
}

// Writes just the keys present in the map: counts of 3 for "low" and nothing else give one key,
// with no zero entries for "medium" or "high". A reader has to take an absent key as zero.
Json counts_to_json(const CountMap& counts) {
  Json object = Json::object();
  for (const auto& [key, count] : counts)
    object[key] = count;
  return object;
}

// Keeps the order of the vector and starts from an array, so an empty list comes out as an empty
// array instead of null.
template <class Item>
Json list_to_json(const std::vector<Item>& items) {
  Json array = Json::array();
  for (const Item& item : items)
    array.push_back(to_json(item));
  return array;
}

}  // namespace

std::string_view to_text(ComparisonStrategy strategy) {
  return enum_text(STRATEGY_TEXTS, strategy);
}
std::string_view to_text(ComparisonRisk risk) {
  return enum_text(RISK_TEXTS, risk);
}
std::string_view to_text(DirectAudioQuality quality) {
  return enum_text(QUALITY_TEXTS, quality);
}

std::optional<ComparisonStrategy> parse_comparison_strategy(std::string_view text) {
  return enum_from_text(STRATEGY_TEXTS, text);
}
std::optional<ComparisonRisk> parse_comparison_risk(std::string_view text) {
  return enum_from_text(RISK_TEXTS, text);
}
std::optional<DirectAudioQuality> parse_direct_audio_quality(std::string_view text) {
  return enum_from_text(QUALITY_TEXTS, text);
}

// Goes through to_text, so a log or a failed test shows the same word as the JSON.
std::ostream& operator<<(std::ostream& out, ComparisonStrategy strategy) {
  return out << to_text(strategy);
}
std::ostream& operator<<(std::ostream& out, ComparisonRisk risk) {
  return out << to_text(risk);
}
std::ostream& operator<<(std::ostream& out, DirectAudioQuality quality) {
  return out << to_text(quality);
}

Json to_json(const DirectHealth& health) {
  Json json = Json::object();
  json["cacheOnly"] = health.cacheOnly;
  json["complete"] = health.complete;
  json["metadataMissingAsset"] = health.metadataMissingAsset;
  json["missing"] = health.missing;
  json["quality"] = text_of(health.quality);
  // Stored separately, not summed from the four counters: direct_audio_health adds a status it
  // does not recognise to the total alone, so the total can exceed their sum.
  json["total"] = health.total;
  return json;
}

Json to_json(const ComparisonSide& side) {
  Json json = Json::object();
  json["directHealth"] = to_json(side.directHealth);
  json["soundSignature"] = side.soundSignature;
  return json;
}

Json to_json(const ProgrammerKeyStats& stats) {
  Json json = Json::object();
  // One key can count as both a basename match and an exact match, so adding the two does not give
  // the number of keys matched.
  json["basenameDonorAssetMatches"] = stats.basenameDonorAssetMatches;
  json["exactDonorAssetMatches"] = stats.exactDonorAssetMatches;
  json["targetMissingKeys"] = stats.targetMissingKeys;
  json["targetMultiTableKeys"] = stats.targetMultiTableKeys;
  json["total"] = stats.total;
  return json;
}

Json to_json(const EventComparison& comparison) {
  Json json = Json::object();
  json["path"] = comparison.path;
  json["reason"] = comparison.reason;
  json["risk"] = text_of(comparison.risk);
  // Set before the loop so that an event without risk reasons still carries the key, with an empty
  // array.
  json["riskReasons"] = Json::array();
  for (const std::string& code : comparison.riskReasons)
    json["riskReasons"].push_back(code);
  json["sameBankSignature"] = comparison.sameBankSignature;
  json["sameGuid"] = comparison.sameGuid;
  json["sameSoundSignature"] = comparison.sameSoundSignature;
  json["strategy"] = text_of(comparison.strategy);
  json["target"] = to_json(comparison.target);
  json["donor"] = to_json(comparison.donor);
  json["programmerKeys"] = to_json(comparison.programmerKeys);
  return json;
}

Json to_json(const PathSample& sample) {
  Json json = Json::object();
  json["path"] = sample.path;
  json["soundSignature"] = sample.soundSignature;
  return json;
}

Json to_json(const ComparisonSummary& summary) {
  Json json = Json::object();
  json["audioTableCandidateEvents"] = summary.audioTableCandidateEvents;
  json["commonDifferentBankSignature"] = summary.commonDifferentBankSignature;
  json["commonDifferentGuid"] = summary.commonDifferentGuid;
  json["commonDifferentSoundSignature"] = summary.commonDifferentSoundSignature;
  json["commonEvents"] = summary.commonEvents;
  json["commonSameGuid"] = summary.commonSameGuid;
  json["directEventCompareCandidates"] = summary.directEventCompareCandidates;
  json["donorEvents"] = summary.donorEvents;
  json["donorOnlyEvents"] = summary.donorOnlyEvents;
  json["highRiskCommonEvents"] = summary.highRiskCommonEvents;
  json["manualTransplantCandidates"] = summary.manualTransplantCandidates;
  json["riskCounts"] = counts_to_json(summary.riskCounts);
  json["riskReasonCounts"] = counts_to_json(summary.riskReasonCounts);
  json["strategyCounts"] = counts_to_json(summary.strategyCounts);
  json["targetEvents"] = summary.targetEvents;
  json["targetOnlyEvents"] = summary.targetOnlyEvents;
  return json;
}

// The lists are written whole. The sample limits of the header are not applied here, so whoever
// fills the lists has to cap them; the summary is written independently and is not recounted from
// them.
Json to_json(const ProjectComparison& comparison) {
  Json json = Json::object();
  json["summary"] = to_json(comparison.summary);
  json["audioTableCandidates"] = list_to_json(comparison.audioTableCandidates);
  json["directEventCompareCandidates"] = list_to_json(comparison.directEventCompareCandidates);
  json["donorOnlySamples"] = list_to_json(comparison.donorOnlySamples);
  json["highRiskEvents"] = list_to_json(comparison.highRiskEvents);
  json["targetOnlySamples"] = list_to_json(comparison.targetOnlySamples);
  return json;
}

}  // namespace tolvaric::fmod
