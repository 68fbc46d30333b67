// The page's control over its own frameless window.

#include "lib/layer_internal.h"
#include "lib/window_rules.h"

#include <cmath>

namespace tolvaric {

namespace {

// Success becomes JSON true; a failure sends the host's own text to the page as a refusal.
void answer(const ReplyChannel& reply, const HostStatus& status) {
  reply(status ? CommandReply::json("true") : CommandReply::refusal(status.error()));
}

void app_focus_window(const CommandCall& call, const ReplyChannel& reply) {
  Host& host = call.layer.host();
  // A failed show ends the call with its error, so the focus is not requested for a window that
  // could not be shown.
  if (auto shown = host.show_window(call.window_label); !shown) return answer(reply, shown);
  answer(reply, host.focus_window(call.window_label));
}

// The ready flag is set once the arguments are read and stays set even when showing or focusing
// then fails. The overlay is let go only after both have succeeded.
void app_initial_view_ready(const CommandCall& call, const ReplyChannel& reply) {
  CommandArgs args(call.args, call.command);
  TOLVARIC_READ_ARG(hold, args.optional_bool("holdBrandOverlay"), reply);
  call.layer.state().initialViewReady = true;
  Host& host = call.layer.host();
  if (auto shown = host.show_window(call.window_label); !shown) return answer(reply, shown);
  if (auto focused = host.focus_window(call.window_label); !focused) return answer(reply, focused);
  // A missing holdBrandOverlay and an explicit false both release the overlay; only true keeps it.
  if (*hold != std::optional<bool>(true)) {
    std::function<void()> release;
    {
      CommandLayer::Impl& impl = call.layer.impl();
      std::lock_guard guard(impl.releaseLock);
      // Copied under the lock but called after it is released, so a callback that takes
      // releaseLock itself cannot deadlock.
      release = impl.releaseBrandOverlay;
    }
    if (release) release();
  }
  reply(CommandReply::json("true"));
}

void app_set_zoom_factor(const CommandCall& call, const ReplyChannel& reply) {
  CommandArgs args(call.args, call.command);
  TOLVARIC_READ_ARG(factor, args.required_number("factor"), reply);
  // The page counts in percent and the host in multiples: a factor of 150, when within the limits,
  // is passed on as 1.5.
  answer(reply, call.layer.host().set_window_zoom(call.window_label,
                                                  normalized_zoom_factor(*factor) / 100.0));
}

void window_minimize(const CommandCall& call, const ReplyChannel& reply) {
  answer(reply, call.layer.host().minimize_window(call.window_label));
}

void window_toggle_maximize(const CommandCall& call, const ReplyChannel& reply) {
  Host& host = call.layer.host();
  // The current state picks the call below, so a failed query refuses without changing the window.
  HostValue<bool> maximized = host.is_window_maximized(call.window_label);
  if (!maximized) {
    reply(CommandReply::refusal(maximized.error()));
    return;
  }
  answer(reply, *maximized ? host.unmaximize_window(call.window_label)
                           : host.maximize_window(call.window_label));
}

void window_close(const CommandCall& call, const ReplyChannel& reply) {
  // Set before the close is posted, so the flag is already up when the task runs. The reply tells
  // only whether the task could be posted; the result of the close itself is dropped.
  call.layer.state().closeConfirmed = true;
  Host& host = call.layer.host();
  // Always a message: the close guard runs on the interface thread, never inside this call.
  answer(reply, host.post_to_interface_thread(
                    [&host, label = call.window_label] { (void)host.close_window(label); }));
}

}  // namespace

double normalized_zoom_factor(double factor) {
  // This must precede the range checks: NaN compares false with both limits and would pass
  // through. Infinity therefore gives the default, not the maximum.
  if (!std::isfinite(factor)) factor = ZOOM_FACTOR_DEFAULT;
  if (factor < ZOOM_FACTOR_MIN) return ZOOM_FACTOR_MIN;
  if (factor > ZOOM_FACTOR_MAX) return ZOOM_FACTOR_MAX;
  return factor;
}

void register_window_commands(CommandLayer& layer) {
  layer.register_command({"app_focus_window", CommandRuns::Task, &app_focus_window});
  layer.register_command({"app_initial_view_ready", CommandRuns::Task, &app_initial_view_ready});
  layer.register_command({"app_set_zoom_factor", CommandRuns::Task, &app_set_zoom_factor});
  layer.register_command({"window_minimize", CommandRuns::Task, &window_minimize});
  layer.register_command({"window_toggle_maximize", CommandRuns::Task, &window_toggle_maximize});
  layer.register_command({"window_close", CommandRuns::Task, &window_close});
}

}  // namespace tolvaric
