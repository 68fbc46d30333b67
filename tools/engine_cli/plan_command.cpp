#include "engine_cli/engine_cli.h"
#include "engine_cli/selection_file.h"
#include "fmod/analyze/project_reader.h"
#include "fmod/plan/build_plan.h"
#include "support/json.h"

namespace tolvaric::engine_cli {

CommandResult run_plan(const ParsedArguments& arguments, const CommandContext& context) {
  std::optional<fmod::EventSelection> selection;
  if (auto file = arguments.value("selection")) {
    auto read = read_selection_file(*file);
    if (!read) return std::unexpected(read.error());
    selection = std::move(*read);
  }
  auto target = fmod::read_project_inventory(arguments.positionals[0], "target", context.progress,
                                             false, false, context.cancel);
  if (!target) return std::unexpected(target.error());
  auto donor = fmod::read_project_inventory(arguments.positionals[1], "donor", context.progress,
                                            false, true, context.cancel);
  if (!donor) return std::unexpected(donor.error());
  auto plan = fmod::build_migration_plan(*target, *donor, selection, arguments.value("scope"),
                                         context.progress, context.cancel);
  if (!plan) return std::unexpected(plan.error());
  return to_compact_json(fmod::plan_reply_json(*plan));
}

}  // namespace tolvaric::engine_cli
