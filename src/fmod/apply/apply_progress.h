#pragma once
// The progress of one apply: its six stages (five in direct mode, which copies nothing) and the
// records it sends to the job's callback with the workflow and label "apply".

#include "fmod/mod/progress.h"
#include "support/message_catalogue.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tolvaric::fmod {

inline constexpr std::uint64_t COPY_APPLY_STAGE_COUNT = 6;
inline constexpr std::uint64_t DIRECT_APPLY_STAGE_COUNT = 5;

// Plan-check reports are made after every this many checked operations, and after the last.
inline constexpr std::uint64_t PLAN_CHECK_PROGRESS_STEP = 250;

struct ApplyStage {
  std::string_view key;
  std::string_view phase;
  std::uint64_t copyIndex;
  std::uint64_t directIndex;  // 0: the stage does not run in direct mode
};

inline constexpr ApplyStage APPLY_STAGE_TARGET_ANALYSIS{"target-analysis",
                                                        messages::PHASE_TARGET_ANALYSIS, 1, 1};
inline constexpr ApplyStage APPLY_STAGE_DONOR_ANALYSIS{"donor-analysis",
                                                       messages::PHASE_DONOR_ANALYSIS, 2, 2};
inline constexpr ApplyStage APPLY_STAGE_PLAN{"plan", messages::PHASE_PLAN, 3, 3};
inline constexpr std::string_view PLAN_CHECK_PHASE = messages::PHASE_PLAN_CHECK;
inline constexpr ApplyStage APPLY_STAGE_COPY{"copy-target", messages::PHASE_COPY, 4, 0};
inline constexpr ApplyStage APPLY_STAGE_FILES{"apply-files", messages::PHASE_FILES, 5, 4};
inline constexpr ApplyStage APPLY_STAGE_VALIDATE{"validate-output", messages::PHASE_VALIDATE, 6, 5};
inline constexpr std::string_view VALIDATE_DIRECT_PHASE = messages::PHASE_VALIDATE_DIRECT;

struct ApplyProgressReporter {
  // The job's callback; may be empty. Called from worker threads during the plan check.
  ProgressCallback callback;
  std::uint64_t stageCount = COPY_APPLY_STAGE_COUNT;
  bool direct = false;
};

ApplyProgressReporter make_apply_progress_reporter(ProgressCallback callback, bool direct);

// The record report_apply_progress sends, without sending it.
Progress apply_progress_record(const ApplyProgressReporter& reporter, std::string_view stage_key,
                               std::string_view phase, std::uint64_t stage_index,
                               std::uint64_t current,
                               std::optional<std::uint64_t> total = std::nullopt,
                               std::optional<std::string> detail = std::nullopt,
                               std::optional<bool> done = std::nullopt);

void report_apply_progress(const ApplyProgressReporter& reporter, std::string_view stage_key,
                           std::string_view phase, std::uint64_t stage_index, std::uint64_t current,
                           std::optional<std::uint64_t> total = std::nullopt,
                           std::optional<std::string> detail = std::nullopt,
                           std::optional<bool> done = std::nullopt);

// The stage's index in the reporter's mode.
std::uint64_t apply_stage_index(const ApplyProgressReporter& reporter, const ApplyStage& stage);

// Reports a stage under its own phase text and its index in the reporter's mode.
void report_apply_stage(const ApplyProgressReporter& reporter, const ApplyStage& stage,
                        std::uint64_t current, std::optional<std::uint64_t> total = std::nullopt,
                        std::optional<std::string> detail = std::nullopt,
                        std::optional<bool> done = std::nullopt);

}  // namespace tolvaric::fmod
