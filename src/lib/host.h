#pragma once

// What the command layer needs of the world outside it. The desktop program implements this over
// GTK and WebKitGTK; the session tool implements it with no windows; tests use a recording fake
// with a virtual clock. Members are only ever added to this interface, never changed, because the
// window host and the updater are written against it. The members the updater uses are declared
// by its own interface, which this one extends.

#include "updates/update_host.h"

#include <chrono>
#include <expected>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace tolvaric {

// A host operation either happened (or was handed to the interface thread) or fails with a text
// that the command layer passes to the page unchanged as a refusal.
using HostStatus = std::expected<void, std::string>;
template <typename T>
using HostValue = std::expected<T, std::string>;

// A window's outer position in physical pixels of the screen.
struct WindowPosition {
  int x = 0;
  int y = 0;
  friend bool operator==(const WindowPosition&, const WindowPosition&) = default;
};

struct FolderPickerRequest {
  std::string title;        // already trimmed and cut; never empty
  std::string owner_label;  // the window the dialog belongs to; empty or unknown: no owner
  bool may_create_folders = false;
};

class Host : public updates::UpdateHost {
 public:
  ~Host() override = default;

  // ---- windows, addressed by label ("main", the corner sticker's label, ...) ----
  // Every window operation may be called from any thread. An operation that is not on the
  // interface thread is handed to it and the call returns without waiting, except the queries,
  // which wait for their answer. An unknown label fails with a text naming it.
  virtual bool has_window(std::string_view label) = 0;
  [[nodiscard]] virtual HostStatus show_window(std::string_view label) = 0;
  [[nodiscard]] virtual HostStatus hide_window(std::string_view label) = 0;
  [[nodiscard]] virtual HostStatus focus_window(std::string_view label) = 0;
  [[nodiscard]] virtual HostStatus unminimize_window(std::string_view label) = 0;
  [[nodiscard]] virtual HostStatus minimize_window(std::string_view label) = 0;
  [[nodiscard]] virtual HostStatus maximize_window(std::string_view label) = 0;
  [[nodiscard]] virtual HostStatus unmaximize_window(std::string_view label) = 0;
  // An ordinary close request: it goes through the window's close guard like a click on a
  // system close button would.
  [[nodiscard]] virtual HostStatus close_window(std::string_view label) = 0;
  // Removes the window at once, with no close guard.
  [[nodiscard]] virtual HostStatus destroy_window(std::string_view label) = 0;
  [[nodiscard]] virtual HostValue<bool> is_window_visible(std::string_view label) = 0;
  [[nodiscard]] virtual HostValue<bool> is_window_minimized(std::string_view label) = 0;
  [[nodiscard]] virtual HostValue<bool> is_window_maximized(std::string_view label) = 0;
  [[nodiscard]] virtual HostValue<bool> is_window_fullscreen(std::string_view label) = 0;
  [[nodiscard]] virtual HostValue<double> window_scale_factor(std::string_view label) = 0;
  [[nodiscard]] virtual HostValue<WindowPosition> window_outer_position(std::string_view label) = 0;
  [[nodiscard]] virtual HostStatus move_window(std::string_view label, WindowPosition position) = 0;
  // The web view's zoom level: 1.0 is the page's natural size.
  [[nodiscard]] virtual HostStatus set_window_zoom(std::string_view label, double zoom) = 0;
  [[nodiscard]] virtual HostStatus set_ignore_cursor_events(std::string_view label,
                                                            bool ignore) = 0;

  // ---- events to pages ----
  // payload_json is compact JSON text; delivery is not awaited and may be dropped silently when
  // no page listens. Callable from any thread, also concurrently.
  [[nodiscard]] HostStatus emit_to_all(std::string_view event,
                                       std::string_view payload_json) override = 0;
  [[nodiscard]] virtual HostStatus emit_to_window(std::string_view label, std::string_view event,
                                                  std::string_view payload_json) = 0;
  // An event that belongs to one call (see CommandCall::request; never empty here). A host whose
  // callers cannot tell calls apart sends it to all pages.
  [[nodiscard]] virtual HostStatus emit_for_request(std::string_view request,
                                                    std::string_view event,
                                                    std::string_view payload_json) {
    (void)request;
    return emit_to_all(event, payload_json);
  }

  // ---- the interface thread ----
  // Runs the task later on the interface thread (never in place). Fails once the event loop has
  // ended; the task is then dropped without running.
  [[nodiscard]] virtual HostStatus post_to_interface_thread(std::function<void()> task) = 0;
  virtual bool on_interface_thread() = 0;

  // ---- native folder dialog ----
  // Opens a modal single-folder dialog and returns at once. `done` is called exactly once, on any
  // thread, with the chosen folder's path, or nothing when the user cancelled or the dialog could
  // not open.
  virtual void pick_folder(FolderPickerRequest request,
                           std::function<void(std::optional<std::string>)> done) = 0;

  // ---- programs and the desktop ----
  // Starts `program` (found on PATH when it has no "/") with exactly these arguments, no shell in
  // between; the process is neither waited for nor read. Fails with the system's error text when
  // it cannot be started.
  [[nodiscard]] virtual HostStatus start_program(const std::string& program,
                                                 const std::vector<std::string>& arguments) = 0;
  // The desktop file manager's "show items" call (org.freedesktop.FileManager1.ShowItems) with
  // file URIs. Fails when no file manager answers on the session bus.
  [[nodiscard]] virtual HostStatus file_manager_show_items(
      const std::vector<std::string>& file_uris) = 0;

  // ---- clocks and sleeps (virtual in tests) ----
  std::chrono::steady_clock::time_point monotonic_now() override = 0;
  virtual std::chrono::system_clock::time_point utc_now() = 0;
  // Returns false when woken early because `stop` was requested, true after the full duration.
  bool sleep_for(std::chrono::nanoseconds duration, std::stop_token stop) override = 0;
};

}  // namespace tolvaric
