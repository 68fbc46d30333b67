#include "engine_cli/engine_cli.h"
#include "fmod/apply/apply_migration.h"
#include "support/json.h"

#include <atomic>

namespace tolvaric::engine_cli {

CommandResult run_apply(const ParsedArguments& arguments, const CommandContext& context) {
  fmod::ApplyRequest request;
  request.applyMode = fmod::parse_apply_mode(arguments.value("mode").value_or(""));
  request.targetProjectPath = arguments.positionals[0];
  request.donorProjectPath = arguments.positionals[1];
  request.outputRootPath = arguments.value("output").value_or("");
  request.scope = arguments.value("scope").value_or("");
  auto selection = selection_argument(arguments);
  if (!selection) return std::unexpected(selection.error());
  request.eventSelection = std::move(*selection);

  // The interrupt handler only sets the tool's flag; it reaches the job as a cancel request at
  // the next progress record, so that past a direct apply's commit point it is refused as the
  // application's cancel button would be, and the user is told why the tool goes on.
  fmod::JobCancellation job;
  // Records come from pool workers as well; each note is made once.
  std::atomic<bool> refusal_told{false};
  std::atomic<bool> restore_told{false};
  const auto forward_cancel = [&] {
    if (!context.cancel.load() || job.cancel.load() || refusal_told.load()) return;
    if (!fmod::request_job_cancel(job) && !refusal_told.exchange(true)) {
      context.note(
          "interrupted, but the direct apply is already writing into the project and is finishing "
          "its writes so as not to leave it half migrated; interrupt again to end the process at "
          "once (the next direct apply then restores the project from its backups)");
    }
  };
  forward_cancel();
  const fmod::ProgressCallback progress = [&](fmod::Progress record) {
    forward_cancel();
    if (record.stageKey == fmod::RESTORE_STAGE_KEY && !restore_told.exchange(true)) {
      context.note(
          "an earlier direct apply into this project was cut off; restoring the project "
          "from its backups in " +
          record.detail.value_or("") + " first");
    }
    context.progress(std::move(record));
  };
  auto result = fmod::apply_migration(request, nullptr, progress, job);
  if (!result) return std::unexpected(result.error());
  note_changes_fallback(result->planSummary, context);
  return to_compact_json(fmod::apply_result_json(*result));
}

}  // namespace tolvaric::engine_cli
