#pragma once
// Engine jobs: one at a time under the job lock, off the interface thread, with progress events
// for the page and a cancel flag that the engine's loops watch.

#include "fmod/analyze/inventory.h"
#include "fmod/mod/progress.h"
#include "lib/command_layer.h"
#include "support/message_catalogue.h"

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tolvaric {

inline constexpr std::string_view PROGRESS_EVENT = "fmod-migration:progress";
// The page's refusal for a job that ended through an internal fault instead of an answer.
inline constexpr std::string_view ENGINE_JOB_FAULT = "engine job thread";
inline constexpr std::string_view PROJECTS_CHANGED_ERROR = messages::PROJECTS_CHANGED;

// The progress context of one job; never changed once made, so the engine may call it from its
// worker threads at the same time.
struct JobContext {
  Host* host = nullptr;
  const CommandLayerTestHooks* hooks = nullptr;
  std::string label;
  std::string projectPath;
  // The call the job answers (CommandCall::request); its events go out as that call's.
  std::string request;
};

JobContext make_job_context(CommandLayer& layer, std::string label, std::string project_path,
                            std::string request);

// Sends one record as "fmod-migration:progress": its own keys in order, "label" filled from the
// context when the record has none or an empty one, "projectPath" last. A record that cannot be
// written, or an event that cannot be sent, is dropped.
void emit_job_progress(const JobContext& context, const fmod::Progress& progress);
// The callback handed to the engine.
fmod::ProgressCallback job_progress_callback(JobContext context);

struct EngineJob {
  std::string command;
  // Builds the reply text; runs under the job lock with jobRunning set.
  std::function<std::string(TolvaricState& state)> body;
};

// Runs the job on the blocking pool and replies with its text, or refuses with ENGINE_JOB_FAULT
// when the body threw. The job lock is released and jobRunning cleared on every path. During
// shutdown a job that has not started yet answers the cancelled failure at once.
void run_engine_job(CommandLayer& layer, EngineJob job, const ReplyChannel& reply,
                    std::string_view fallback);

using InventoryPair = std::pair<std::shared_ptr<const fmod::ProjectInventory>,
                                std::shared_ptr<const fmod::ProjectInventory>>;

// The stored "target" and "donor" inventories; `missing_error` when either is missing, the
// projects-changed error when a given path is not, byte for byte, the stored one's path.
[[nodiscard]] std::expected<InventoryPair, std::string> load_project_pair(
    TolvaricState& state, const std::optional<std::string>& target_path,
    const std::optional<std::string>& donor_path, std::string_view missing_error);

}  // namespace tolvaric
