#pragma once
// The target-versus-donor comparison as the page receives it: counts over every selected event,
// capped sample lists, and one EventComparison per sampled common event. Field order is the JSON
// key order.

#include "fmod/analyze/inventory.h"
#include "support/json_fwd.h"
#include "support/message_catalogue.h"

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvaric::fmod {

// Decision texts shown to the user as they stand (Portuguese without accents).
inline constexpr std::string_view REASON_AUDIO_TABLE = messages::COMPARE_AUDIO_TABLE_REASON;
inline constexpr std::string_view REASON_PROGRAMMER_NO_KEYS =
    messages::COMPARE_PROGRAMMER_NO_KEYS_REASON;
inline constexpr std::string_view REASON_DIRECT_COMPARE = messages::COMPARE_DIRECT_REASON;
inline constexpr std::string_view REASON_DONOR_INCOMPLETE =
    messages::COMPARE_DONOR_INCOMPLETE_REASON;
inline constexpr std::string_view REASON_SHARED_MISSING = messages::COMPARE_SHARED_MISSING_REASON;
inline constexpr std::string_view REASON_NO_DONOR_DIRECT = messages::COMPARE_NO_DONOR_DIRECT_REASON;
inline constexpr std::string_view REASON_EMPTY_TARGET = messages::COMPARE_EMPTY_TARGET_REASON;
inline constexpr std::string_view REASON_PRESERVE_TARGET = messages::COMPARE_PRESERVE_TARGET_REASON;

// The migration strategy a comparison decides for one common event.
enum class ComparisonStrategy {
  AudioTable,        // "audio_table_migration_candidate"
  ProgrammerNoKeys,  // "preserve_target_programmer_no_keys"
  DirectCompare,     // "direct_event_compare_candidate"
  DonorIncomplete,   // "preserve_target_donor_direct_incomplete"
  NoDonorDirect,     // "preserve_target_no_donor_direct"
  ManualTransplant,  // "manual_transplant_candidate"
  ManualReview,      // "manual_review_empty_target"
  PreserveTarget,    // "preserve_target"
};

// How risky that strategy is for the event.
enum class ComparisonRisk {
  Low,     // "low"
  Medium,  // "medium"
  High,    // "high"
};

// Risk-reason codes, in the order an EventComparison lists them.
inline constexpr std::string_view RISK_DIFFERENT_GUID = "common_path_different_guid";
inline constexpr std::string_view RISK_BANK_MEMBERSHIP = "bank_membership_differs";
inline constexpr std::string_view RISK_SOUND_SIGNATURE = "sound_signature_differs";
inline constexpr std::string_view RISK_DONOR_REFS_MISSING =
    "donor_direct_refs_missing_metadata_and_cache";
inline constexpr std::string_view RISK_DONOR_REFS_CACHE_ONLY = "donor_direct_refs_cache_only";
inline constexpr std::string_view RISK_TARGET_KEYS_MISSING =
    "target_programmer_keys_missing_from_audio_tables";

// How completely one event's direct audio references resolve.
enum class DirectAudioQuality {
  NoDirectAudio,      // "no_direct_audio"
  Complete,           // "complete_asset_files"
  SomeAssetsMissing,  // "metadata_but_some_assets_missing"
  CacheNeeded,        // "cache_needed_for_some_refs"
  Incomplete,         // "incomplete_or_missing_refs"
};

// The exact texts of the JSON forms, and their strict readings (none for any other text).
std::string_view to_text(ComparisonStrategy strategy);
std::string_view to_text(ComparisonRisk risk);
std::string_view to_text(DirectAudioQuality quality);
std::optional<ComparisonStrategy> parse_comparison_strategy(std::string_view text);
std::optional<ComparisonRisk> parse_comparison_risk(std::string_view text);
std::optional<DirectAudioQuality> parse_direct_audio_quality(std::string_view text);

// The texts, for test messages and logs.
std::ostream& operator<<(std::ostream& out, ComparisonStrategy strategy);
std::ostream& operator<<(std::ostream& out, ComparisonRisk risk);
std::ostream& operator<<(std::ostream& out, DirectAudioQuality quality);

// Sample caps of the comparison's lists.
inline constexpr std::size_t AUDIO_TABLE_CANDIDATE_SAMPLE_LIMIT = 80;
inline constexpr std::size_t DIRECT_COMPARE_SAMPLE_LIMIT = 50;
inline constexpr std::size_t DONOR_ONLY_SAMPLE_LIMIT = 50;
inline constexpr std::size_t HIGH_RISK_SAMPLE_LIMIT = 80;
inline constexpr std::size_t TARGET_ONLY_SAMPLE_LIMIT = 50;

// The direct audio references of one event, by reference status.
struct DirectHealth {
  std::uint64_t cacheOnly = 0;
  std::uint64_t complete = 0;
  std::uint64_t metadataMissingAsset = 0;
  std::uint64_t missing = 0;
  DirectAudioQuality quality = DirectAudioQuality::NoDirectAudio;
  std::uint64_t total = 0;

  bool operator==(const DirectHealth&) const = default;
};

struct ComparisonSide {
  DirectHealth directHealth;
  std::string soundSignature;

  bool operator==(const ComparisonSide&) const = default;
};

// How the target event's programmer keys are served by the target's AudioTables and the donor.
struct ProgrammerKeyStats {
  std::uint64_t basenameDonorAssetMatches = 0;
  std::uint64_t exactDonorAssetMatches = 0;
  std::uint64_t targetMissingKeys = 0;
  std::uint64_t targetMultiTableKeys = 0;
  std::uint64_t total = 0;

  bool operator==(const ProgrammerKeyStats&) const = default;
};

// One event found in both projects under the same path.
struct EventComparison {
  std::string path;
  std::string reason;
  ComparisonRisk risk = ComparisonRisk::Low;
  std::vector<std::string> riskReasons;
  bool sameBankSignature = false;
  bool sameGuid = false;
  bool sameSoundSignature = false;
  ComparisonStrategy strategy = ComparisonStrategy::PreserveTarget;
  ComparisonSide target;
  ComparisonSide donor;
  ProgrammerKeyStats programmerKeys;

  bool operator==(const EventComparison&) const = default;
};

struct PathSample {
  std::string path;
  std::string soundSignature;

  bool operator==(const PathSample&) const = default;
};

// Counts over all selected events; never capped.
struct ComparisonSummary {
  std::uint64_t audioTableCandidateEvents = 0;
  std::uint64_t commonDifferentBankSignature = 0;
  std::uint64_t commonDifferentGuid = 0;
  std::uint64_t commonDifferentSoundSignature = 0;
  std::uint64_t commonEvents = 0;
  std::uint64_t commonSameGuid = 0;
  std::uint64_t directEventCompareCandidates = 0;
  std::uint64_t donorEvents = 0;
  std::uint64_t donorOnlyEvents = 0;
  std::uint64_t highRiskCommonEvents = 0;
  std::uint64_t manualTransplantCandidates = 0;
  CountMap riskCounts;
  CountMap riskReasonCounts;
  CountMap strategyCounts;
  std::uint64_t targetEvents = 0;
  std::uint64_t targetOnlyEvents = 0;
};

struct ProjectComparison {
  ComparisonSummary summary;
  std::vector<EventComparison> audioTableCandidates;
  std::vector<EventComparison> directEventCompareCandidates;
  std::vector<PathSample> donorOnlySamples;
  std::vector<EventComparison> highRiskEvents;
  std::vector<PathSample> targetOnlySamples;
};

Json to_json(const DirectHealth& health);
Json to_json(const ComparisonSide& side);
Json to_json(const ProgrammerKeyStats& stats);
Json to_json(const EventComparison& comparison);
Json to_json(const PathSample& sample);
Json to_json(const ComparisonSummary& summary);
Json to_json(const ProjectComparison& comparison);

}  // namespace tolvaric::fmod
