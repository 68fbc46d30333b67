#include "engine_cli/engine_cli.h"

#include "engine_cli/progress_lines.h"

#include <algorithm>
#include <ostream>

namespace tolvaric::engine_cli {

namespace {

const Subcommand SUBCOMMANDS[] = {
    {"analyze",
     "reads one project; prints the analyse payload (dates are collected for the label \"donor\")",
     {{"PROJECT"}, {{"label", true}, {"light", false}}},
     &run_analyze},
    {"compare",
     "analyses TARGET as \"target\" and DONOR as \"donor\"; prints their comparison",
     {{"TARGET", "DONOR"}, {}},
     &run_compare},
    {"plan",
     "analyses TARGET and DONOR as \"compare\" does, builds the migration plan for the scope "
     "(default \"aggressive\") and the selection file (an EventSelection as the page sends it); "
     "prints the plan reply",
     {{"TARGET", "DONOR"}, {{"scope", true}, {"selection", true}}},
     &run_plan},
    {"apply",
     "analyses TARGET and DONOR, plans as \"plan\" does and applies the plan: into a new copy of "
     "TARGET inside the output folder (copy) or into TARGET itself, with backups (direct); prints "
     "the apply result",
     {{"TARGET", "DONOR"},
      {{"mode", true, true, {"copy", "direct"}},
       {"output", true},
       {"scope", true},
       {"selection", true}}},
     &run_apply},
};

void write_usage(std::ostream& stream) {
  stream << "usage: tolvaric-engine SUBCOMMAND ARGUMENTS...\n";
  for (const Subcommand& command : SUBCOMMANDS) {
    stream << "  tolvaric-engine " << command.name << ' ' << usage_of(command.arguments)
           << "\n      " << command.summary << '\n';
  }
  stream << "  tolvaric-engine session\n      the application's commands without a window: one "
            "JSON request {\"command\", \"args\"} per input line; one JSON line per reply, "
            "refusal and event\n";
}

bool asks_for_help(std::span<const std::string> args) {
  for (const std::string& arg : args) {
    if (arg == "--") return false;
    if (arg == "--help" || arg == "-h") return true;
  }
  return false;
}

}  // namespace

std::span<const Subcommand> subcommands() {
  return SUBCOMMANDS;
}

int run_engine_cli(std::span<const std::string> args, std::ostream& out, std::ostream& err,
                   const std::atomic<bool>& cancel) {
  if (args.empty()) {
    write_usage(err);
    return EXIT_USAGE;
  }
  if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    write_usage(out);
    return EXIT_OK;
  }
  const auto command = std::find_if(std::begin(SUBCOMMANDS), std::end(SUBCOMMANDS),
                                    [&](const Subcommand& c) { return c.name == args[0]; });
  if (command == std::end(SUBCOMMANDS)) {
    err << "tolvaric-engine: unknown subcommand " << args[0] << '\n';
    write_usage(err);
    return EXIT_USAGE;
  }
  const std::span<const std::string> rest = args.subspan(1);
  const std::string usage =
      "usage: tolvaric-engine " + std::string(command->name) + ' ' + usage_of(command->arguments);
  if (asks_for_help(rest)) {
    out << usage << '\n';
    return EXIT_OK;
  }
  auto parsed = parse_arguments(rest, command->arguments);
  if (!parsed) {
    err << "tolvaric-engine " << command->name << ": " << parsed.error() << '\n' << usage << '\n';
    return EXIT_USAGE;
  }

  ProgressLines progress_lines(err);
  const fmod::ProgressCallback progress = progress_lines.callback();
  const CommandResult result = command->run(*parsed, CommandContext{progress, cancel});
  if (!result) {
    err << result.error() << '\n';
    err.flush();
    return EXIT_ENGINE_FAILURE;
  }
  out << *result << '\n';
  out.flush();
  return out ? EXIT_OK : EXIT_ENGINE_FAILURE;
}

}  // namespace tolvaric::engine_cli
