#include "engine_cli/engine_cli.h"
#include "fmod/analyze/inventory.h"
#include "fmod/analyze/project_reader.h"
#include "fmod/mod/pool.h"
#include "support/json.h"

namespace tolvaric::engine_cli {

namespace {

// The label the application uses when a request names none.
constexpr std::string_view DEFAULT_LABEL = "fmod_project";

}  // namespace

CommandResult run_analyze(const ParsedArguments& arguments, const CommandContext& context) {
  const std::string label = arguments.value("label").value_or(std::string(DEFAULT_LABEL));
  const bool light = arguments.has_flag("light");
  // Only the user's mod needs file dates: they are what tells its edits from the base version.
  const bool collect_dates = label == "donor";
  auto inventory =
      fmod::read_project_inventory(arguments.positionals[0], label, context.progress,
                                   {.light = light, .collectDates = collect_dates}, context.cancel);
  if (!inventory) return std::unexpected(inventory.error());
  std::string reply = fmod::inventory_payload_json(*inventory);
  // The reply is all that is left to do; the inventory is freed beside its writing.
  fmod::release_on_pool(std::move(*inventory));
  return reply;
}

}  // namespace tolvaric::engine_cli
