/*
 * Judges one event that exists in both projects under the same path. compare_common_event first
 * gathers the facts: reference health and sound signature of each side, whether GUID, banks and
 * sounds agree, and how the target's programmer keys are served. It lists risk reasons from those
 * facts, then lets decide choose the strategy, risk level and user text. Both inventories are only
 * read, and no state is kept between calls.
 */
#include "fmod/compare/event_comparison.h"

#include <algorithm>
#include <array>
#include <unordered_set>
#include <vector>

namespace tolvaric::fmod {

namespace {

// count_sound_classes adds up just these names. A sound class left out of the list would make an
// event holding nothing else look empty, and decide could then send it to manual work.
constexpr std::array<std::string_view, 5> SOUND_CLASS_NAMES = {
    "SingleSound", "MultiSound", "ProgrammerSound", "EventSound", "SoundScatterer"};

// A class the event does not have is simply absent from the map and counts as 0.
std::uint64_t count_of(const CountMap& counts, std::string_view key) {
  auto found = counts.find(std::string(key));
  return found == counts.end() ? 0 : found->second;
}

// A key served by entries of two or more different AudioTables is ambiguous: which file the game
// plays depends on bank load order. Several entries of one table (same stem, other extension) are
// not.
bool spans_several_tables(const std::vector<AudioTableKeyEntry>& entries) {
  std::unordered_set<std::string> tables;
  for (const AudioTableKeyEntry& entry : entries) {
    tables.insert(entry.bankId + "|" + entry.audioTableId + "|" + entry.sourceDirectory);
  }
  return tables.size() == entries.size();
}

// The returned view points into scratch and holds until scratch next changes. Backslashes become
// slashes first, so both separators work: vo\npc/hello gives hello, a key without a separator
// comes back whole, and one ending in a separator gives an empty name.
std::string_view key_basename(std::string_view key, std::string& scratch) {
  scratch.assign(key);
  std::replace(scratch.begin(), scratch.end(), '\\', '/');
  const std::size_t slash = scratch.rfind('/');
  if (slash == std::string::npos) return scratch;
  return std::string_view(scratch).substr(slash + 1);
}

bool has_entries(const auto& index, const std::string& key) {
  auto found = index.find(key);
  return found != index.end() && !found->second.empty();
}

ProgrammerKeyStats programmer_key_stats(const EventRecord& target_event,
                                        const ProjectInventory& target,
                                        const ProjectInventory& donor) {
  ProgrammerKeyStats stats;
  stats.total = target_event.programmerNames.size();
  std::string scratch;
  for (const std::string& key : target_event.programmerNames) {
    auto in_target = target.audioTableKeyIndex.find(key);
    // A key that is indexed with an empty entry list is as missing as one not indexed at all.
    if (in_target == target.audioTableKeyIndex.end() || in_target->second.empty()) {
      ++stats.targetMissingKeys;
    } else if (in_target->second.size() >= 2 && spans_several_tables(in_target->second)) {
      ++stats.targetMultiTableKeys;
    }
    // The donor checks run for every key, including those the target already serves, and are
    // independent of each other.
    if (has_entries(donor.audioTableKeyIndex, key)) ++stats.exactDonorAssetMatches;
    if (has_entries(donor.assetFileIndexByBasename, std::string(key_basename(key, scratch)))) {
      ++stats.basenameDonorAssetMatches;
    }
  }
  return stats;
}

struct Decision {
  ComparisonStrategy strategy;
  ComparisonRisk risk;
  std::string_view reason;
};

// The first matching case wins, so the order is part of the rule: an event with programmer keys
// and a SingleSound becomes an AudioTable candidate and its direct audio is not weighed.
Decision decide(const EventRecord& t, const EventRecord& d, const DirectHealth& t_health,
                const DirectHealth& d_health, const ProgrammerKeyStats& keys) {
  const bool t_programmer = count_of(t.classCounts, "ProgrammerSound") > 0;
  const bool t_single = count_of(t.classCounts, "SingleSound") > 0;
  const bool d_single = count_of(d.classCounts, "SingleSound") > 0;
  const bool d_complete = d_health.quality == DirectAudioQuality::Complete;

  if (is_audio_table_candidate(t)) {
    return {ComparisonStrategy::AudioTable,
            keys.targetMissingKeys > 0 ? ComparisonRisk::Medium : ComparisonRisk::Low,
            REASON_AUDIO_TABLE};
  }
  // Reached with a ProgrammerSound only when the event has no programmer names, since
  // is_audio_table_candidate took the others.
  if (t_programmer)
    return {ComparisonStrategy::ProgrammerNoKeys, ComparisonRisk::Medium,
            REASON_PROGRAMMER_NO_KEYS};
  if (t_single && d_single) {
    if (d_complete)
      return {ComparisonStrategy::DirectCompare, ComparisonRisk::Medium, REASON_DIRECT_COMPARE};
    // Complete references are part of the total, so neither subtraction can wrap. A donor with 3
    // of 5 complete has 2 unresolved; against a target with 1 unresolved the risk is High, while
    // against 2 or more it is Low, as the donor is no worse off.
    const std::uint64_t d_unresolved = d_health.total - d_health.complete;
    const std::uint64_t t_unresolved = t_health.total - t_health.complete;
    if (d_unresolved > t_unresolved) {
      return {ComparisonStrategy::DonorIncomplete, ComparisonRisk::High, REASON_DONOR_INCOMPLETE};
    }
    return {ComparisonStrategy::DonorIncomplete, ComparisonRisk::Low, REASON_SHARED_MISSING};
  }
  if (t_single)
    return {ComparisonStrategy::NoDonorDirect, ComparisonRisk::Low, REASON_NO_DONOR_DIRECT};
  // ProgrammerSound and SingleSound are already ruled out for the target here, so a zero count
  // means it has none of the other listed classes either.
  if (count_sound_classes(t) == 0 && count_sound_classes(d) > 0) {
    if (d_single && d_complete) {
      return {ComparisonStrategy::ManualTransplant, ComparisonRisk::High, REASON_EMPTY_TARGET};
    }
    return {ComparisonStrategy::ManualReview, ComparisonRisk::High, REASON_EMPTY_TARGET};
  }
  return {ComparisonStrategy::PreserveTarget, ComparisonRisk::Low, REASON_PRESERVE_TARGET};
}

}  // namespace

bool is_audio_table_candidate(const EventRecord& target_event) {
  return count_of(target_event.classCounts, "ProgrammerSound") > 0 &&
         !target_event.programmerNames.empty();
}

// Sorting makes the order of the banks irrelevant: B, A and A, B both give A|B. Repeated names are
// kept and so change the signature; an event in no bank gives an empty one.
std::string bank_signature(const EventRecord& event) {
  std::vector<std::string_view> names(event.bankNames.begin(), event.bankNames.end());
  std::stable_sort(names.begin(), names.end());
  std::string signature;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) signature += '|';
    signature += names[i];
  }
  return signature;
}

std::uint64_t count_sound_classes(const EventRecord& event) {
  std::uint64_t total = 0;
  for (std::string_view name : SOUND_CLASS_NAMES)
    total += count_of(event.classCounts, name);
  return total;
}

DirectHealth direct_audio_health(const EventRecord& event) {
  DirectHealth health;
  for (const auto& [status, count] : event.directAudioRefHealth) {
    // Added before the status is examined, so an unknown status raises the total alone and the
    // quality below ends as Incomplete.
    health.total += count;
    if (status == REF_METADATA_AND_ASSET_FILE) {
      health.complete += count;
    } else if (status == REF_METADATA_MISSING_ASSET_FILE) {
      health.metadataMissingAsset += count;
    } else if (status == REF_CACHE_PDC_ONLY) {
      health.cacheOnly += count;
    } else if (status == REF_MISSING_METADATA_AND_CACHE) {
      health.missing += count;
    }
  }
  // Each step allows one worse status than the step before. With 3 complete and 1 lacking its
  // asset file, the total of 4 differs from 3 but equals 3 + 1, giving SomeAssetsMissing; one
  // further missing reference makes it Incomplete.
  if (health.total == 0) {
    health.quality = DirectAudioQuality::NoDirectAudio;
  } else if (health.total == health.complete) {
    health.quality = DirectAudioQuality::Complete;
  } else if (health.total == health.complete + health.metadataMissingAsset) {
    health.quality = DirectAudioQuality::SomeAssetsMissing;
  } else if (health.total == health.complete + health.metadataMissingAsset + health.cacheOnly) {
    health.quality = DirectAudioQuality::CacheNeeded;
  } else {
    health.quality = DirectAudioQuality::Incomplete;
  }
  return health;
}

EventComparison compare_common_event(const ProjectInventory& target, const ProjectInventory& donor,
                                     std::string_view path) {
  const std::string key(path);
  // The path must be an event of both inventories; at() does not add a record for one that is
  // absent.
  const EventRecord& t = target.events.at(key);
  const EventRecord& d = donor.events.at(key);

  EventComparison comparison;
  comparison.path = key;
  comparison.target = {direct_audio_health(t), t.soundSignature};
  comparison.donor = {direct_audio_health(d), d.soundSignature};
  comparison.sameGuid = t.id == d.id;
  comparison.sameBankSignature = bank_signature(t) == bank_signature(d);
  comparison.sameSoundSignature = t.soundSignature == d.soundSignature;
  comparison.programmerKeys = programmer_key_stats(t, target, donor);

  // These codes do not feed the risk level: decide never sees them, so an event with a different
  // GUID and different banks can still be Low.
  auto& reasons = comparison.riskReasons;
  if (!comparison.sameGuid) reasons.emplace_back(RISK_DIFFERENT_GUID);
  if (!comparison.sameBankSignature) reasons.emplace_back(RISK_BANK_MEMBERSHIP);
  if (!comparison.sameSoundSignature) reasons.emplace_back(RISK_SOUND_SIGNATURE);
  if (comparison.donor.directHealth.missing > 0) reasons.emplace_back(RISK_DONOR_REFS_MISSING);
  if (comparison.donor.directHealth.cacheOnly > 0) reasons.emplace_back(RISK_DONOR_REFS_CACHE_ONLY);
  if (comparison.programmerKeys.targetMissingKeys > 0) {
    reasons.emplace_back(RISK_TARGET_KEYS_MISSING);
  }

  const Decision decision = decide(t, d, comparison.target.directHealth,
                                   comparison.donor.directHealth, comparison.programmerKeys);
  comparison.strategy = decision.strategy;
  comparison.risk = decision.risk;
  comparison.reason = decision.reason;
  return comparison;
}

}  // namespace tolvaric::fmod
