#pragma once
// The command layer's insides, shared by the dispatcher and the command bodies.

#include "lib/arguments.h"
#include "lib/command_layer.h"
#include "lib/threads.h"

#include <atomic>
#include <map>
#include <mutex>

namespace tolvaric {

struct CommandLayer::Impl {
  Impl(CommandLayer& owner, Host& host, CommandLayerOptions options);

  CommandLayer& owner;
  Host& host;
  CommandLayerOptions options;
  TolvaricState state;

  std::mutex commandsLock;
  std::map<std::string, CommandDefinition, std::less<>> commands;

  std::mutex releaseLock;
  std::function<void()> releaseBrandOverlay;

  // Set first thing at shutdown: engine jobs that have not started yet end at once as cancelled.
  std::atomic<bool> shuttingDown{false};
  TaskExecutor executor;
  BlockingPool blocking;
};

// Command areas; each adds its commands to the table.
void register_engine_commands(CommandLayer& layer);
void register_studio_commands(CommandLayer& layer);
void register_window_commands(CommandLayer& layer);
void register_picker_commands(CommandLayer& layer);
void register_system_commands(CommandLayer& layer);

// Refuses the call with the reading error, or hands back the value. `var` is the name the macro
// declares, which cannot stand in parentheses; `reply` is always a plain name.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define TOLVARIC_READ_ARG(var, expr, reply)    \
  auto var = (expr);                           \
  if (!var) {                                  \
    reply(CommandReply::refusal(var.error())); \
    return;                                    \
  }
// NOLINTEND(bugprone-macro-parentheses)

}  // namespace tolvaric
