/*
 * Takes each page call by command name, runs the registered handler and sees to it that one answer
 * goes back. The constructor fills the command table; dispatch_command copies the entry out, reads
 * the arguments, then runs the body within the call or posts it to the executor. Both ways lead
 * through run_body, which turns a throw into a refusal, and both share one OnceReply per call.
 * shutdown raises a flag that queued and later work tests, cancels what is running, then stops the
 * executor before the blocking pool.
 */
#include "lib/command_layer.h"

#include "fmod/studio_check/check_run.h"
#include "lib/fault_log.h"
#include "lib/layer_internal.h"

#include <exception>

namespace tolvaric {

namespace {

// Whatever a body does, the page hears exactly once: later answers are dropped, and a body that
// lost its channel without answering still answers (see below).
class OnceReply {
 public:
  explicit OnceReply(ReplyChannel reply) : state_(std::make_shared<State>(std::move(reply))) {}
  // The returned function shares ownership of the state, so a body may keep it and answer from
  // another thread after run_body has returned.
  ReplyChannel channel() const {
    return [state = state_](CommandReply answer) { state->send(std::move(answer)); };
  }
  void send(CommandReply answer) const { state_->send(std::move(answer)); }

 private:
  struct State {
    explicit State(ReplyChannel r) : reply(std::move(r)) {}
    // Runs when the last copy of the channel is gone: a body that neither answered nor kept a copy
    // is refused here, so the page is not left waiting.
    ~State() {
      if (!sent) reply(CommandReply::refusal("Command ended without an answer"));
    }
    void send(CommandReply answer) {
      // exchange hands back the earlier value, so of two threads answering at once just one sees
      // false and goes on.
      if (sent.exchange(true)) return;
      reply(std::move(answer));
    }
    ReplyChannel reply;
    std::atomic<bool> sent{false};
  };
  std::shared_ptr<State> state_;
};

void run_body(CommandLayer& layer, const CommandHandler& handler, const std::string& label,
              const std::string& name, const Json& args, const std::string& request,
              const OnceReply& reply) {
  try {
    handler(CommandCall{layer, label, name, args, request}, reply.channel());
  } catch (...) {
    const std::string what = fault_description(std::current_exception());
    log_internal_fault(name, what);
    // Dropped if the body had already answered before it threw; the fault is in the log either
    // way.
    reply.send(CommandReply::refusal(what));
  }
}

}  // namespace

CommandLayer::Impl::Impl(CommandLayer& o, Host& h, CommandLayerOptions opts)
    : owner(o), host(h), options(std::move(opts)), executor(options.executor_threads) {}

CommandLayer::CommandLayer(Host& host, CommandLayerOptions options)
    : impl_(std::make_unique<Impl>(*this, host, std::move(options))) {
  register_engine_commands(*this);
  register_studio_commands(*this);
  register_window_commands(*this);
  register_picker_commands(*this);
  register_system_commands(*this);
}

CommandLayer::~CommandLayer() {
  shutdown();
}

void CommandLayer::dispatch_command(std::string_view window_label, std::string_view command,
                                    std::string_view args_json_text, ReplyChannel reply,
                                    std::string_view request) {
  OnceReply once(std::move(reply));
  CommandDefinition definition;
  {
    std::lock_guard guard(impl_->commandsLock);
    auto it = impl_->commands.find(command);
    if (it == impl_->commands.end()) {
      once.send(CommandReply::refusal("Command " + std::string(command) + " not found"));
      return;
    }
    // Copied so that the handler runs, or is moved into the job, without the table's lock being
    // held.
    definition = it->second;
  }
  Json args = Json::object();
  if (!args_json_text.empty()) {
    auto read = parse_json_within_depth(args_json_text, MAX_ARGS_DEPTH);
    if (!read) {
      once.send(CommandReply::refusal(read.error().tooDeep ? std::string(ARGS_TOO_DEEP)
                                                           : read.error().reason));
      return;
    }
    args = std::move(*read);
  }
  if (args.is_null()) args = Json::object();
  if (definition.runs == CommandRuns::Inline) {
    run_body(*this, definition.handler, std::string(window_label), definition.name, args,
             std::string(request), once);
    return;
  }
  if (impl_->shuttingDown) {
    once.send(CommandReply::refusal("the command layer has shut down"));
    return;
  }
  // The job owns its label, arguments and request because the views passed in may end with this
  // call. CommandCall only refers to args and request, so a body that hands work on must copy what
  // it needs from them.
  bool posted = impl_->executor.post(
      [this, handler = std::move(definition.handler), label = std::string(window_label),
       name = definition.name, args = std::move(args), request = std::string(request),
       once] { run_body(*this, handler, label, name, args, request, once); });
  if (!posted) once.send(CommandReply::refusal("the command layer has shut down"));
}

void CommandLayer::register_command(CommandDefinition definition) {
  std::lock_guard guard(impl_->commandsLock);
  std::string name = definition.name;
  impl_->commands[name] = std::move(definition);
}

void CommandLayer::shutdown() {
  // A second call, such as the destructor's after an explicit shutdown, skips the cancelling and
  // only stops both pools.
  if (impl_->shuttingDown.exchange(true)) {
    impl_->executor.stop();
    impl_->blocking.stop();
    return;
  }
  // A job before its commit point stops at its next check; one past it is left to finish, so
  // the project it writes is never left half-done. A check's FMOD Studio is killed.
  if (impl_->state.jobRunning) fmod::request_job_cancel(impl_->state.cancellation);
  fmod::cancel_studio_check();
  // The executor stops first because the commands it runs can still hand work to the blocking
  // pool.
  impl_->executor.stop();
  // A check that started while the queue drained sees shuttingDown or is killed here.
  fmod::cancel_studio_check();
  impl_->blocking.stop();
}

TolvaricState& CommandLayer::state() {
  return impl_->state;
}
Host& CommandLayer::host() {
  return impl_->host;
}

void CommandLayer::set_release_brand_overlay(std::function<void()> release) {
  std::lock_guard guard(impl_->releaseLock);
  impl_->releaseBrandOverlay = std::move(release);
}

CommandLayer::Impl& CommandLayer::impl() {
  return *impl_;
}

}  // namespace tolvaric
