#pragma once
// A host with no windows, for the command layer outside the desktop program (the engine's
// session, the benchmarks): window operations fail, dialogs answer nothing, and every event goes to
// one function, on whatever thread emitted it.

#include "lib/host.h"

#include <functional>
#include <string_view>

namespace tolvaric::engine_cli {

// (the request the event belongs to, empty when none; the event's name; its payload as JSON)
using EventSink =
    std::function<void(std::string_view request, std::string_view event, std::string_view payload)>;

class WindowlessHost : public Host {
 public:
  explicit WindowlessHost(EventSink events);

  bool has_window(std::string_view) override;
  HostStatus show_window(std::string_view label) override;
  HostStatus hide_window(std::string_view label) override;
  HostStatus focus_window(std::string_view label) override;
  HostStatus unminimize_window(std::string_view label) override;
  HostStatus minimize_window(std::string_view label) override;
  HostStatus maximize_window(std::string_view label) override;
  HostStatus unmaximize_window(std::string_view label) override;
  HostStatus close_window(std::string_view label) override;
  HostStatus destroy_window(std::string_view label) override;
  HostValue<bool> is_window_visible(std::string_view label) override;
  HostValue<bool> is_window_minimized(std::string_view label) override;
  HostValue<bool> is_window_maximized(std::string_view label) override;
  HostValue<bool> is_window_fullscreen(std::string_view label) override;
  HostValue<double> window_scale_factor(std::string_view label) override;
  HostValue<WindowPosition> window_outer_position(std::string_view label) override;
  HostStatus move_window(std::string_view label, WindowPosition) override;
  HostStatus set_window_zoom(std::string_view label, double) override;
  HostStatus set_ignore_cursor_events(std::string_view label, bool) override;

  HostStatus emit_to_all(std::string_view event, std::string_view payload_json) override;
  HostStatus emit_for_request(std::string_view request, std::string_view event,
                              std::string_view payload_json) override;
  HostStatus emit_to_window(std::string_view label, std::string_view, std::string_view) override;
  HostStatus post_to_interface_thread(std::function<void()>) override;
  bool on_interface_thread() override;
  void pick_folder(FolderPickerRequest,
                   std::function<void(std::optional<std::string>)> done) override;
  HostStatus start_program(const std::string& program,
                           const std::vector<std::string>& arguments) override;
  HostStatus file_manager_show_items(const std::vector<std::string>&) override;
  std::chrono::steady_clock::time_point monotonic_now() override;
  std::chrono::system_clock::time_point utc_now() override;
  bool sleep_for(std::chrono::nanoseconds duration, std::stop_token stop) override;

 private:
  EventSink events_;
};

}  // namespace tolvaric::engine_cli
