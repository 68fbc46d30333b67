#pragma once
// The engine's command-line tool for developers and benchmarks. Each subcommand prints one JSON
// document on standard output and its progress records as JSON lines on standard error; it exits
// 0 on success, 1 with the engine's message on standard error when the engine fails, and 2 when
// the command line itself is wrong.

#include "engine_cli/arguments.h"
#include "fmod/mod/progress.h"
#include "fmod/plan/event_selection.h"
#include "fmod/plan_records/migration_scope.h"
#include "fmod/plan_records/plan_records.h"

#include <atomic>
#include <expected>
#include <functional>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tolvaric::engine_cli {

inline constexpr int EXIT_OK = 0;
inline constexpr int EXIT_ENGINE_FAILURE = 1;
inline constexpr int EXIT_USAGE = 2;

// What every subcommand gets besides its own arguments.
struct CommandContext {
  const fmod::ProgressCallback& progress;
  const std::atomic<bool>& cancel;
  // Writes one line for the user on standard error, between whole progress lines.
  const std::function<void(std::string_view)>& note;
};

// Why a subcommand failed: the engine's message (exit 1), or a fault of the command line found
// only once its files were read (exit 2, printed with the usage).
struct CommandFailure {
  CommandFailure(std::string text, int exit_status = EXIT_ENGINE_FAILURE)
      : message(std::move(text)), status(exit_status) {}
  std::string message;
  int status;
};

// The JSON document to print, or why there is none.
using CommandResult = std::expected<std::string, CommandFailure>;

struct Subcommand {
  std::string_view name;
  std::string_view summary;
  ArgumentDef arguments;
  CommandResult (*run)(const ParsedArguments& arguments, const CommandContext& context);
};

// Every subcommand, in the order the usage text lists them.
std::span<const Subcommand> subcommands();

// Runs one command line (without the program name) and returns the exit status. The cancel flag
// is the one the analysis tests; the program's interrupt handler sets it.
int run_engine_cli(std::span<const std::string> args, std::ostream& out, std::ostream& err,
                   const std::atomic<bool>& cancel);

// The selection file of --selection (none without it); a mode it does not know is a usage fault.
std::expected<std::optional<fmod::EventSelection>, CommandFailure> selection_argument(
    const ParsedArguments& arguments);

// Tells the user when scope "changes" found no base version in the donor and brought everything.
void note_changes_fallback(const fmod::PlanSummary& summary, const CommandContext& context);

// The subcommands themselves.
CommandResult run_analyze(const ParsedArguments& arguments, const CommandContext& context);
CommandResult run_compare(const ParsedArguments& arguments, const CommandContext& context);
CommandResult run_plan(const ParsedArguments& arguments, const CommandContext& context);
CommandResult run_apply(const ParsedArguments& arguments, const CommandContext& context);

}  // namespace tolvaric::engine_cli
