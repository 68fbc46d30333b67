#pragma once
// How the project reader turns its stages and item counts into Progress records: a stage percent,
// an overall percent over the eight stages (three in light mode) and the per-item ticks of the
// parallel stages.

#include "fmod/mod/progress.h"
#include "support/message_catalogue.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tolvaric::fmod {

inline constexpr std::uint64_t ANALYSIS_STAGE_COUNT = 8;
inline constexpr std::uint64_t ANALYSIS_LIGHT_STAGE_COUNT = 3;

// One stage of the analysis: its key, its text for the user and its number in full and light
// mode (0 when light mode skips it).
struct AnalysisStage {
  std::string_view key;
  std::string_view phase;
  std::uint64_t index;
  std::uint64_t lightIndex;
};

inline constexpr AnalysisStage STAGE_FOLDERS{"folders", messages::PHASE_FOLDERS, 1, 1};
inline constexpr AnalysisStage STAGE_EVENT_INDEX{"event-index", messages::PHASE_EVENT_INDEX, 2, 2};
inline constexpr AnalysisStage STAGE_BANKS{"banks", messages::PHASE_BANKS, 3, 0};
inline constexpr AnalysisStage STAGE_ASSETS{"assets", messages::PHASE_ASSETS, 4, 0};
inline constexpr AnalysisStage STAGE_CACHE{"cache", messages::PHASE_CACHE, 5, 0};
inline constexpr AnalysisStage STAGE_AUDIO_TABLES{"audio-tables", messages::PHASE_AUDIO_TABLES, 6,
                                                  0};
inline constexpr AnalysisStage STAGE_EVENTS{"events", messages::PHASE_EVENTS, 7, 3};
inline constexpr AnalysisStage STAGE_REFS{"refs", messages::PHASE_REFS, 8, 0};

// One per analysis. The callback is borrowed: it must outlive the reporter.
struct AnalysisProgressReporter {
  const ProgressCallback& callback;
  std::string label;
  std::uint64_t stageCount;
  bool light;
};

// The record that report_analysis_progress would send, without sending it.
Progress analysis_progress_record(const AnalysisProgressReporter& reporter,
                                  std::string_view stage_key, std::string_view phase,
                                  std::uint64_t stage_index, std::uint64_t current,
                                  std::optional<std::uint64_t> total = std::nullopt,
                                  std::optional<std::string> detail = std::nullopt,
                                  std::optional<bool> done = std::nullopt);

// Builds one record and calls the callback once, on the calling thread.
void report_analysis_progress(const AnalysisProgressReporter& reporter, std::string_view stage_key,
                              std::string_view phase, std::uint64_t stage_index,
                              std::uint64_t current,
                              std::optional<std::uint64_t> total = std::nullopt,
                              std::optional<std::string> detail = std::nullopt,
                              std::optional<bool> done = std::nullopt);

// The stage's number in the reporter's mode (its light number in light mode).
std::uint64_t analysis_stage_number(const AnalysisProgressReporter& reporter,
                                    const AnalysisStage& stage);

// Reports a stage through its number in the reporter's mode.
void report_analysis_stage(const AnalysisProgressReporter& reporter, const AnalysisStage& stage,
                           std::uint64_t current, std::optional<std::uint64_t> total = std::nullopt,
                           std::optional<std::string> detail = std::nullopt,
                           std::optional<bool> done = std::nullopt);

// The per-item progress function of a parallel stage: called by the pool with the number of items
// finished so far, it reports when that number is a multiple of `step` or equals `total`.
// Pool workers call it concurrently; it holds no state of its own.
struct AnalysisStageTick {
  const AnalysisProgressReporter* reporter;
  std::string_view stageKey;
  std::string_view phase;
  std::uint64_t stageIndex;
  std::uint64_t step;
  std::uint64_t total;

  void operator()(std::uint64_t finished) const;
};

AnalysisStageTick analysis_stage_tick(const AnalysisProgressReporter& reporter,
                                      const AnalysisStage& stage, std::uint64_t step,
                                      std::uint64_t total);

}  // namespace tolvaric::fmod
