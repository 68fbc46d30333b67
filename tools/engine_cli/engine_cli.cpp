#include "engine_cli/engine_cli.h"

#include "engine_cli/progress_lines.h"
#include "fmod/plan_records/migration_scope.h"

#include <algorithm>
#include <ostream>

namespace tolvaric::engine_cli {

namespace {

const std::vector<std::string_view> SCOPE_CHOICES(fmod::MIGRATION_SCOPE_NAMES.begin(),
                                                  fmod::MIGRATION_SCOPE_NAMES.end());

const Subcommand SUBCOMMANDS[] = {
    {"analyze",
     "reads one project; prints the analyse payload (dates are collected for the label \"donor\")",
     {{"PROJECT"},
      {{"label", true, false, {}, "fmod_project"}, {"light", false, false, {}, "off"}}},
     &run_analyze},
    {"compare",
     R"(analyses TARGET as "target" and DONOR as "donor"; prints their comparison)",
     {{"TARGET", "DONOR"}, {}},
     &run_compare},
    {"plan",
     "analyses TARGET and DONOR as \"compare\" does (the donor's file dates read, as the "
     "application reads them), builds the migration plan for the scope and the selection file "
     "(an EventSelection as the page sends it, its mode all|event_folders|banks); prints the plan "
     "reply",
     {{"TARGET", "DONOR"},
      {{"scope", true, false, SCOPE_CHOICES, "aggressive"},
       {"selection", true, false, {}, "none (every event, mode all)"}}},
     &run_plan},
    {"apply",
     "analyses TARGET and DONOR and plans as \"plan\" does, then applies the plan: into a new "
     "copy of TARGET inside the output folder (copy) or into TARGET itself, with backups and an "
     "undo record that the next direct apply restores from should this one be cut off (direct); "
     "prints the apply result",
     {{"TARGET", "DONOR"},
      {{"mode", true, true, {"copy", "direct"}},
       {"output", true, false, {}, "none; required by --mode copy"},
       {"scope", true, false, SCOPE_CHOICES, "aggressive"},
       {"selection", true, false, {}, "none (every event, mode all)"}}},
     &run_apply},
};

void write_defaults(std::ostream& stream, const ArgumentDef& arguments) {
  const std::string defaults = defaults_of(arguments);
  if (defaults.empty()) return;
  stream << "      defaults:\n";
  std::size_t start = 0;
  while (start < defaults.size()) {
    const std::size_t end = defaults.find('\n', start);
    stream << "        " << defaults.substr(start, end - start) << '\n';
    start = end + 1;
  }
}

void write_usage(std::ostream& stream) {
  stream << "usage: tolvaric-engine SUBCOMMAND ARGUMENTS...\n";
  for (const Subcommand& command : SUBCOMMANDS) {
    stream << "  tolvaric-engine " << command.name << ' ' << usage_of(command.arguments)
           << "\n      " << command.summary << '\n';
    write_defaults(stream, command.arguments);
  }
  stream << "  tolvaric-engine session\n      the application's commands without a window: one "
            "JSON request {\"command\", \"args\"} per input line; one JSON line per reply, "
            "refusal and event\n";
  stream << "scopes: changes (only the user's changes since the base version the donor's file "
            "dates give; everything that differs when they give none), audio_table (only the "
            "AudioTable lines of ProgrammerSound keys), aggressive (everything that differs)\n";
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
    write_defaults(out, command->arguments);
    return EXIT_OK;
  }
  auto parsed = parse_arguments(rest, command->arguments);
  if (!parsed) {
    err << "tolvaric-engine " << command->name << ": " << parsed.error() << '\n' << usage << '\n';
    return EXIT_USAGE;
  }

  ProgressLines progress_lines(err);
  const fmod::ProgressCallback progress = progress_lines.callback();
  const std::function<void(std::string_view)> note = [&progress_lines,
                                                      command](std::string_view line) {
    progress_lines.note("tolvaric-engine " + std::string(command->name) + ": " + std::string(line));
  };
  const CommandResult result = command->run(*parsed, CommandContext{progress, cancel, note});
  if (!result) {
    if (result.error().status == EXIT_USAGE) {
      err << "tolvaric-engine " << command->name << ": " << result.error().message << '\n'
          << usage << '\n';
    } else {
      err << result.error().message << '\n';
    }
    err.flush();
    return result.error().status;
  }
  out << *result << '\n';
  out.flush();
  return out ? EXIT_OK : EXIT_ENGINE_FAILURE;
}

}  // namespace tolvaric::engine_cli
