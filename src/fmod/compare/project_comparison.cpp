#include "fmod/compare/project_comparison.h"

#include "fmod/compare/event_comparison.h"

#include <algorithm>

namespace tolvaric::fmod {

namespace {

void add_count(CountMap& counts, std::string_view key) {
  auto [it, inserted] = counts.try_emplace(std::string(key), 0);
  it.value() += 1;
}

// Plain byte order of the UTF-8 texts; a prefix sorts before its extensions.
void sort_by_bytes(std::vector<std::string>& paths) {
  std::stable_sort(paths.begin(), paths.end());
}

std::vector<EventComparison> first(std::vector<EventComparison> list, std::size_t limit) {
  if (list.size() > limit) list.resize(limit);
  return list;
}

}  // namespace

bool is_selected_event_path(const EventPathSet& selection, const std::string& path) {
  return !selection || selection->contains(path);
}

bool is_unmatched_event_path(const ProjectInventory& other, const EventPathSet& other_selection,
                             const std::string& path) {
  return !other.events.contains(path) || !is_selected_event_path(other_selection, path);
}

std::vector<PathSample> path_samples(const std::vector<std::string>& paths, std::size_t limit,
                                     const ProjectInventory& inventory) {
  std::vector<PathSample> samples;
  samples.reserve(std::min(limit, paths.size()));
  for (std::size_t i = 0; i < paths.size() && i < limit; ++i) {
    samples.push_back({paths[i], inventory.events.at(paths[i]).soundSignature});
  }
  return samples;
}

std::vector<EventComparison> select_comparisons(const std::vector<EventComparison>& comparisons,
                                                ComparisonFilter filter) {
  auto passes = [filter](const EventComparison& comparison) {
    switch (filter) {
      case ComparisonFilter::AudioTableCandidates:
        return comparison.strategy == ComparisonStrategy::AudioTable;
      case ComparisonFilter::DirectCompareCandidates:
        return comparison.strategy == ComparisonStrategy::DirectCompare;
      case ComparisonFilter::HighRisk:
        return comparison.risk == ComparisonRisk::High;
    }
    return false;
  };
  std::vector<EventComparison> selected;
  for (const EventComparison& comparison : comparisons) {
    if (passes(comparison)) selected.push_back(comparison);
  }
  return selected;
}

ProjectComparison compare_projects(const ProjectInventory& target, const ProjectInventory& donor,
                                   const EventPathSet& target_paths,
                                   const EventPathSet& donor_paths) {
  std::vector<std::string> common;
  std::vector<std::string> target_only;
  std::vector<std::string> donor_only;
  std::uint64_t target_count = 0;
  std::uint64_t donor_count = 0;

  for (const auto& [path, event] : target.events) {
    if (!is_selected_event_path(target_paths, path)) continue;
    ++target_count;
    if (is_unmatched_event_path(donor, donor_paths, path)) {
      target_only.push_back(path);
    } else {
      common.push_back(path);
    }
  }
  for (const auto& [path, event] : donor.events) {
    if (!is_selected_event_path(donor_paths, path)) continue;
    ++donor_count;
    if (is_unmatched_event_path(target, target_paths, path)) donor_only.push_back(path);
  }
  sort_by_bytes(common);
  sort_by_bytes(target_only);
  sort_by_bytes(donor_only);

  std::vector<EventComparison> comparisons;
  comparisons.reserve(common.size());
  for (const std::string& path : common) {
    comparisons.push_back(compare_common_event(target, donor, path));
  }

  ProjectComparison result;
  ComparisonSummary& summary = result.summary;
  for (const EventComparison& comparison : comparisons) {
    add_count(summary.strategyCounts, to_text(comparison.strategy));
    add_count(summary.riskCounts, to_text(comparison.risk));
    if (!comparison.sameBankSignature) ++summary.commonDifferentBankSignature;
    if (!comparison.sameGuid) ++summary.commonDifferentGuid;
    if (!comparison.sameSoundSignature) ++summary.commonDifferentSoundSignature;
    for (const std::string& code : comparison.riskReasons) {
      add_count(summary.riskReasonCounts, code);
    }
    if (comparison.strategy == ComparisonStrategy::ManualReview ||
        comparison.strategy == ComparisonStrategy::ManualTransplant) {
      ++summary.manualTransplantCandidates;
    }
  }

  std::vector<EventComparison> audio_table =
      select_comparisons(comparisons, ComparisonFilter::AudioTableCandidates);
  std::vector<EventComparison> direct_compare =
      select_comparisons(comparisons, ComparisonFilter::DirectCompareCandidates);
  std::vector<EventComparison> high_risk =
      select_comparisons(comparisons, ComparisonFilter::HighRisk);

  summary.audioTableCandidateEvents = audio_table.size();
  summary.commonEvents = common.size();
  summary.commonSameGuid = summary.commonEvents - summary.commonDifferentGuid;
  summary.directEventCompareCandidates = direct_compare.size();
  summary.donorEvents = donor_count;
  summary.donorOnlyEvents = donor_only.size();
  summary.highRiskCommonEvents = high_risk.size();
  summary.targetEvents = target_count;
  summary.targetOnlyEvents = target_only.size();

  result.audioTableCandidates = first(std::move(audio_table), AUDIO_TABLE_CANDIDATE_SAMPLE_LIMIT);
  result.directEventCompareCandidates =
      first(std::move(direct_compare), DIRECT_COMPARE_SAMPLE_LIMIT);
  result.donorOnlySamples = path_samples(donor_only, DONOR_ONLY_SAMPLE_LIMIT, donor);
  result.highRiskEvents = first(std::move(high_risk), HIGH_RISK_SAMPLE_LIMIT);
  result.targetOnlySamples = path_samples(target_only, TARGET_ONLY_SAMPLE_LIMIT, target);
  return result;
}

}  // namespace tolvaric::fmod
