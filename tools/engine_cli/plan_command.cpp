/*
 * Builds a migration plan from two projects and returns it as JSON text. The selection file is
 * read and checked first, so a fault in it ends the command before either project is read. Then
 * both inventories are read, the plan is built from them, and the fallback note goes out before
 * the reply is returned. Each step that fails returns its error at once.
 */
#include "engine_cli/engine_cli.h"
#include "engine_cli/selection_file.h"
#include "fmod/analyze/inventory_pair.h"
#include "fmod/plan/build_plan.h"

namespace tolvaric::engine_cli {

std::expected<std::optional<fmod::EventSelection>, CommandFailure> selection_argument(
    const ParsedArguments& arguments) {
  const auto file = arguments.value("selection");
  if (!file) return std::nullopt;
  auto read = read_selection_file(*file);
  // A file that cannot be read or parsed keeps the default status 1; only the unknown mode below
  // ends with 2.
  if (!read) return std::unexpected(CommandFailure(read.error()));
  if (auto fault = selection_mode_fault(*read, *file)) {
    return std::unexpected(CommandFailure(*fault, EXIT_USAGE));
  }
  return std::move(*read);
}

void note_changes_fallback(const fmod::PlanSummary& summary, const CommandContext& context) {
  if (summary.scope == fmod::MigrationScope::Changes && !summary.onlyChanges) {
    context.note(
        "the donor's file dates give no base version to tell the user's changes apart, so scope "
        "\"changes\" brings everything that differs, as \"aggressive\" would");
  }
}

CommandResult run_plan(const ParsedArguments& arguments, const CommandContext& context) {
  auto selection = selection_argument(arguments);
  if (!selection) return std::unexpected(selection.error());
  // The donor is read as the application reads it before it plans: labelled "donor", with its
  // dates.
  auto projects = fmod::read_target_and_donor(arguments.positionals[0], arguments.positionals[1],
                                              context.progress, context.cancel);
  if (!projects) return std::unexpected(projects.error());
  const fmod::ProjectInventory& target = projects->first;
  const fmod::ProjectInventory& donor = projects->second;
  // An absent --scope is parsed as empty text, and the plan gets the name of the scope parse_scope
  // settled on, not the raw argument.
  const std::string scope(
      fmod::scope_name(fmod::parse_scope(arguments.value("scope").value_or(""))));
  auto plan = fmod::build_migration_plan(target, donor, *selection, scope, context.progress,
                                         context.cancel);
  if (!plan) return std::unexpected(plan.error());
  note_changes_fallback(plan->summary, context);
  return fmod::plan_reply_text(*plan, InvalidUtf8::Replace);
}

}  // namespace tolvaric::engine_cli
