#pragma once
// The engine's command-line tool for developers and benchmarks. Each subcommand prints one JSON
// document on standard output and its progress records as JSON lines on standard error; it exits
// 0 on success, 1 with the engine's message on standard error when the engine fails, and 2 when
// the command line itself is wrong.

#include "engine_cli/arguments.h"
#include "fmod/mod/progress.h"

#include <atomic>
#include <expected>
#include <iosfwd>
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
};

// The JSON document to print, or the engine's message.
using CommandResult = std::expected<std::string, std::string>;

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

// The subcommands themselves.
CommandResult run_analyze(const ParsedArguments& arguments, const CommandContext& context);
CommandResult run_compare(const ParsedArguments& arguments, const CommandContext& context);
CommandResult run_plan(const ParsedArguments& arguments, const CommandContext& context);
CommandResult run_apply(const ParsedArguments& arguments, const CommandContext& context);

}  // namespace tolvaric::engine_cli
