#include "fmod/compare/comparison_records.h"
#include "support/json.h"

namespace tolvaric::fmod {

namespace {

Json counts_to_json(const CountMap& counts) {
  Json object = Json::object();
  for (const auto& [key, count] : counts)
    object[key] = count;
  return object;
}

template <class Item>
Json list_to_json(const std::vector<Item>& items) {
  Json array = Json::array();
  for (const Item& item : items)
    array.push_back(to_json(item));
  return array;
}

}  // namespace

Json to_json(const DirectHealth& health) {
  Json json = Json::object();
  json["cacheOnly"] = health.cacheOnly;
  json["complete"] = health.complete;
  json["metadataMissingAsset"] = health.metadataMissingAsset;
  json["missing"] = health.missing;
  json["quality"] = health.quality;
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
  json["risk"] = comparison.risk;
  json["riskReasons"] = Json::array();
  for (const std::string& code : comparison.riskReasons)
    json["riskReasons"].push_back(code);
  json["sameBankSignature"] = comparison.sameBankSignature;
  json["sameGuid"] = comparison.sameGuid;
  json["sameSoundSignature"] = comparison.sameSoundSignature;
  json["strategy"] = comparison.strategy;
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
