#include "engine_cli/engine_cli.h"
#include "fmod/analyze/project_reader.h"
#include "fmod/compare/project_comparison.h"
#include "support/json.h"

namespace tolvaric::engine_cli {

CommandResult run_compare(const ParsedArguments& arguments, const CommandContext& context) {
  auto target = fmod::read_project_inventory(arguments.positionals[0], "target", context.progress,
                                             {}, context.cancel);
  if (!target) return std::unexpected(target.error());
  auto donor = fmod::read_project_inventory(arguments.positionals[1], "donor", context.progress,
                                            {.collectDates = true}, context.cancel);
  if (!donor) return std::unexpected(donor.error());
  return to_compact_json(fmod::to_json(fmod::compare_projects(*target, *donor)));
}

}  // namespace tolvaric::engine_cli
