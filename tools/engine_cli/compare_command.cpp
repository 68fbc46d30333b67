#include "engine_cli/engine_cli.h"
#include "fmod/analyze/inventory_pair.h"
#include "fmod/compare/project_comparison.h"
#include "support/json.h"

namespace tolvaric::engine_cli {

CommandResult run_compare(const ParsedArguments& arguments, const CommandContext& context) {
  auto projects = fmod::read_target_and_donor(arguments.positionals[0], arguments.positionals[1],
                                              context.progress, context.cancel);
  if (!projects) return std::unexpected(projects.error());
  return to_compact_json(fmod::to_json(fmod::compare_projects(projects->first, projects->second)));
}

}  // namespace tolvaric::engine_cli
