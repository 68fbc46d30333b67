/*
 * Runs engine jobs on the blocking pool, sends their progress to the page and fetches the stored
 * inventory pair. run_engine_job hands the work to a pool thread, which takes jobLock, clears the
 * old cancellation, runs the body and replies once the lock is free. The progress callback owns
 * its JobContext, but that context holds plain pointers to the host and the test hooks, so both
 * must outlive the callback.
 */
#include "lib/jobs.h"

#include "fmod/mod/cancellation.h"
#include "lib/envelope.h"
#include "lib/fault_log.h"
#include "lib/layer_internal.h"

namespace tolvaric {

JobContext make_job_context(CommandLayer& layer, std::string label, std::string project_path,
                            std::string request) {
  return JobContext{&layer.host(), &layer.impl().options.hooks, std::move(label),
                    std::move(project_path), std::move(request)};
}

void emit_job_progress(const JobContext& context, const fmod::Progress& progress) {
  // The hook sees the record as the engine made it, before the label and path are added, and even
  // when the event is dropped later.
  if (context.hooks && context.hooks->progress) context.hooks->progress(progress);
  std::string text;
  try {
    Json event = fmod::progress_to_json(progress);
    if (!event.is_object()) return;
    auto label = event.find("label");
    // A label that is neither missing nor an empty string stays as it is, whatever its type.
    if (label == event.end()) {
      event["label"] = context.label;
    } else if (label->is_string() && label->get_ref<const std::string&>().empty()) {
      *label = context.label;
    }
    event["projectPath"] = context.projectPath;
    // dump throws on text that is not UTF-8; the catch below logs that and drops the event, so the
    // job goes on.
    text = event.dump();
  } catch (...) {
    log_internal_fault("the progress event of " + context.label, std::current_exception());
    return;
  }
  if (!context.host) return;
  if (context.request.empty()) {
    (void)context.host->emit_to_all(PROGRESS_EVENT, text);
  } else {
    (void)context.host->emit_for_request(context.request, PROGRESS_EVENT, text);
  }
}

fmod::ProgressCallback job_progress_callback(JobContext context) {
  return [context = std::move(context)](const fmod::Progress& progress) {
    emit_job_progress(context, progress);
  };
}

void run_engine_job(CommandLayer& layer, EngineJob job, const ReplyChannel& reply,
                    std::string_view fallback) {
  CommandLayer::Impl& impl = layer.impl();
  // Copied before the job is moved into the closure, because the failed spawn below still needs
  // the name.
  const std::string command = job.command;
  auto work = [&impl, job = std::move(job), reply, fallback = std::string(fallback)] {
    TolvaricState& state = impl.state;
    std::optional<std::string> text;
    {
      std::lock_guard job_lock(state.jobLock);
      if (impl.shuttingDown) {
        text = failure_envelope(fallback, fmod::CANCELLED_ERROR);
      } else {
        // Done only under the job lock, or it would wipe out a cancel meant for the job still
        // running. It also has to precede the second look at shuttingDown, whose cancel it would
        // otherwise erase.
        fmod::reset_job_cancellation(state.cancellation);
        state.jobRunning = true;
        // Shutdown looks at jobRunning only once; a job that started just then cancels itself.
        if (impl.shuttingDown) fmod::request_job_cancel(state.cancellation);
        // Clears the flag even when the body throws. It is destroyed before job_lock, so the flag
        // is down before the next job can enter and raise it.
        struct ClearRunning {
          std::atomic<bool>& flag;
          ~ClearRunning() { flag = false; }
        } clear{state.jobRunning};
        try {
          if (impl.options.hooks.job_started) impl.options.hooks.job_started(job.command);
          text = job.body(state);
        } catch (...) {
          log_internal_fault(job.command, std::current_exception());
          text.reset();
        }
      }
    }
    // The lock is already released here, so a slow reply does not hold up the next job.
    if (text) {
      reply(CommandReply::json(std::move(*text)));
    } else {
      reply(CommandReply::refusal(std::string(ENGINE_JOB_FAULT)));
    }
  };
  if (!impl.blocking.spawn(std::move(work))) {
    log_internal_fault(command, "no thread could be started for the job");
    reply(CommandReply::refusal(std::string(ENGINE_JOB_FAULT)));
  }
}

// Both pointers are taken under one lock, so they belong to the same moment, and the shared
// ownership keeps the inventories alive if the store is changed afterwards. A path that is not
// given skips its check.
std::expected<InventoryPair, std::string> load_project_pair(
    TolvaricState& state, const std::optional<std::string>& target_path,
    const std::optional<std::string>& donor_path, std::string_view missing_error) {
  std::lock_guard guard(state.inventoriesLock);
  auto target = state.inventories.find("target");
  auto donor = state.inventories.find("donor");
  if (target == state.inventories.end() || donor == state.inventories.end())
    return std::unexpected(std::string(missing_error));
  if (target_path && *target_path != target->second->projectPath)
    return std::unexpected(std::string(PROJECTS_CHANGED_ERROR));
  if (donor_path && *donor_path != donor->second->projectPath)
    return std::unexpected(std::string(PROJECTS_CHANGED_ERROR));
  return InventoryPair{target->second, donor->second};
}

}  // namespace tolvaric
