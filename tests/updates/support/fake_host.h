#pragma once
// A host with no windows for the updater tests: it records every event with the virtual time it
// was sent at, and its clock only moves when the test moves it.

#include "lib/host.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace tolvaric::testing {

struct RecordedEvent {
  std::string event;
  std::string payload;
  std::chrono::steady_clock::time_point at;
};

class FakeHost : public Host {
 public:
  bool has_window(std::string_view) override { return true; }
  HostStatus show_window(std::string_view) override { return {}; }
  HostStatus hide_window(std::string_view) override { return {}; }
  HostStatus focus_window(std::string_view) override { return {}; }
  HostStatus unminimize_window(std::string_view) override { return {}; }
  HostStatus minimize_window(std::string_view) override { return {}; }
  HostStatus maximize_window(std::string_view) override { return {}; }
  HostStatus unmaximize_window(std::string_view) override { return {}; }
  HostStatus close_window(std::string_view) override { return {}; }
  HostStatus destroy_window(std::string_view) override { return {}; }
  HostValue<bool> is_window_visible(std::string_view) override { return true; }
  HostValue<bool> is_window_minimized(std::string_view) override { return false; }
  HostValue<bool> is_window_maximized(std::string_view) override { return false; }
  HostValue<bool> is_window_fullscreen(std::string_view) override { return false; }
  HostValue<double> window_scale_factor(std::string_view) override { return 1.0; }
  HostValue<WindowPosition> window_outer_position(std::string_view) override { return {}; }
  HostStatus move_window(std::string_view, WindowPosition) override { return {}; }
  HostStatus set_window_zoom(std::string_view, double) override { return {}; }
  HostStatus set_ignore_cursor_events(std::string_view, bool) override { return {}; }
  HostStatus emit_to_all(std::string_view event, std::string_view payload) override;
  HostStatus emit_to_window(std::string_view, std::string_view event,
                            std::string_view payload) override {
    return emit_to_all(event, payload);
  }
  HostStatus post_to_interface_thread(std::function<void()> task) override {
    task();
    return {};
  }
  bool on_interface_thread() override { return true; }
  void pick_folder(FolderPickerRequest,
                   std::function<void(std::optional<std::string>)> done) override {
    done(std::nullopt);
  }
  HostStatus start_program(const std::string&, const std::vector<std::string>&) override {
    return {};
  }
  HostStatus file_manager_show_items(const std::vector<std::string>&) override { return {}; }

  std::chrono::steady_clock::time_point monotonic_now() override;
  std::chrono::system_clock::time_point utc_now() override;
  bool sleep_for(std::chrono::nanoseconds duration, std::stop_token stop) override;

  // Moves the virtual clock and wakes the sleepers whose time has come.
  void advance(std::chrono::nanoseconds by);
  // Waits (a few seconds at most) until this many threads sleep on the virtual clock.
  bool wait_for_sleepers(int count);
  // Waits (a few seconds at most) until this many events were sent.
  bool wait_for_events(std::size_t count);
  std::vector<RecordedEvent> events();
  void clear_events();
  // The time the clock started at.
  static std::chrono::steady_clock::time_point epoch();

 private:
  std::mutex mutex_;
  std::condition_variable_any changed_;
  std::chrono::nanoseconds elapsed_{0};
  int sleepers_ = 0;
  std::vector<RecordedEvent> events_;
};

}  // namespace tolvaric::testing
