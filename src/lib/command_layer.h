#pragma once
// The command layer below the page: the host hands it every page call, it answers each call
// exactly once, and it owns every thread it runs work on.

#include "fmod/mod/progress.h"
#include "lib/host.h"
#include "lib/state.h"
#include "support/json.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace tolvaric {

// One answer to a page call: either the reply's JSON text, or a refusal whose text the page's
// call fails with.
struct CommandReply {
  bool refused = false;
  std::string text;

  static CommandReply json(std::string json_text) { return {false, std::move(json_text)}; }
  static CommandReply refusal(std::string message) { return {true, std::move(message)}; }
  bool operator==(const CommandReply&) const = default;
};

// Called exactly once per call, on any thread.
using ReplyChannel = std::function<void(CommandReply)>;

class CommandLayer;

// What a command's body receives.
struct CommandCall {
  CommandLayer& layer;
  std::string window_label;
  std::string command;
  // The argument object; an empty object when the page sent none.
  const Json& args;
  // What the caller tells its calls apart by (the session's request id as JSON text); empty when
  // it does not. The events that belong to this call go to the host with it.
  const std::string& request;
};

enum class CommandRuns {
  Inline,  // answered within dispatch_command, on the interface thread
  Task,    // answered later from the command layer's executor
};

// A body replies through `reply` exactly once, possibly later from another thread (it may hand the
// channel to blocking work). A body that throws is answered with a refusal.
using CommandHandler = std::function<void(const CommandCall& call, ReplyChannel reply)>;

struct CommandDefinition {
  std::string name;
  CommandRuns runs = CommandRuns::Task;
  CommandHandler handler;
};

// Points where tests hold a job open or make it fail. Empty in the program.
struct CommandLayerTestHooks {
  // On the job's thread once jobRunning is set, before the engine runs; may block or throw.
  std::function<void(std::string_view command)> job_started;
  // For every progress record of a job, on the thread that reported it, before it is emitted.
  std::function<void(const fmod::Progress& progress)> progress;
};

struct CommandLayerOptions {
  // Threads of the executor that runs task commands (their blocking work runs elsewhere).
  unsigned executor_threads = 4;
  CommandLayerTestHooks hooks;
};

class CommandLayer {
 public:
  explicit CommandLayer(Host& host, CommandLayerOptions options = {});
  // Shuts down when that was not done yet.
  ~CommandLayer();
  CommandLayer(const CommandLayer&) = delete;
  CommandLayer& operator=(const CommandLayer&) = delete;

  // The handler of every page call. Unknown names are refused with "Command <name> not found";
  // args_json_text is the argument object's JSON text (empty text: no arguments); arguments nested
  // deeper than MAX_ARGS_DEPTH are refused with ARGS_TOO_DEEP. `request` is handed to the call
  // (see CommandCall::request).
  void dispatch_command(std::string_view window_label, std::string_view command,
                        std::string_view args_json_text, ReplyChannel reply,
                        std::string_view request = {});

  // Adds a command or replaces one of the same name. Call before the first dispatch.
  void register_command(CommandDefinition definition);

  // Ends everything the layer runs without cutting a project in half: a running engine job is
  // cancelled and waited for, a direct apply past its commit point is waited for, a running FMOD
  // Studio check is killed; then every thread is joined. Calls made afterwards are refused.
  // Call it from the thread that owns the layer (not from a command's own thread), after the
  // host's event loop has ended: a window query still in flight must then fail, not wait.
  void shutdown();

  TolvaricState& state();
  Host& host();

  // What lets the corner sticker appear once the page has shown its first view; set by the sticker
  // module. Until it is set the page's release asks for nothing.
  void set_release_brand_overlay(std::function<void()> release);

  struct Impl;
  Impl& impl();

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace tolvaric
