#pragma once
// The command layer's Host over the GTK windows of Desktop: window operations go to the interface
// thread, queries wait for their answer there, folders are picked with the native dialog.

#include <atomic>

#include "lib/host.h"

namespace tolvaric::platform {

class Desktop;

class GtkHost final : public Host {
 public:
  // `desktop` lives on the interface thread for as long as the main loop runs.
  explicit GtkHost(Desktop& desktop) : desktop_(desktop) {}

  // Called on the interface thread when its main loop has ended: later calls fail.
  void close();

  bool has_window(std::string_view label) override;
  [[nodiscard]] HostStatus show_window(std::string_view label) override;
  [[nodiscard]] HostStatus hide_window(std::string_view label) override;
  [[nodiscard]] HostStatus focus_window(std::string_view label) override;
  [[nodiscard]] HostStatus unminimize_window(std::string_view label) override;
  [[nodiscard]] HostStatus minimize_window(std::string_view label) override;
  [[nodiscard]] HostStatus maximize_window(std::string_view label) override;
  [[nodiscard]] HostStatus unmaximize_window(std::string_view label) override;
  [[nodiscard]] HostStatus close_window(std::string_view label) override;
  [[nodiscard]] HostStatus destroy_window(std::string_view label) override;
  [[nodiscard]] HostValue<bool> is_window_visible(std::string_view label) override;
  [[nodiscard]] HostValue<bool> is_window_minimized(std::string_view label) override;
  [[nodiscard]] HostValue<bool> is_window_maximized(std::string_view label) override;
  [[nodiscard]] HostValue<bool> is_window_fullscreen(std::string_view label) override;
  [[nodiscard]] HostValue<double> window_scale_factor(std::string_view label) override;
  [[nodiscard]] HostValue<WindowPosition> window_outer_position(std::string_view label) override;
  [[nodiscard]] HostStatus move_window(std::string_view label, WindowPosition position) override;
  [[nodiscard]] HostStatus set_window_zoom(std::string_view label, double zoom) override;
  [[nodiscard]] HostStatus set_ignore_cursor_events(std::string_view label, bool ignore) override;

  [[nodiscard]] HostStatus emit_to_all(std::string_view event,
                                       std::string_view payload_json) override;
  [[nodiscard]] HostStatus emit_to_window(std::string_view label, std::string_view event,
                                          std::string_view payload_json) override;

  [[nodiscard]] HostStatus post_to_interface_thread(std::function<void()> task) override;
  bool on_interface_thread() override;

  void pick_folder(FolderPickerRequest request,
                   std::function<void(std::optional<std::string>)> done) override;

  [[nodiscard]] HostStatus start_program(const std::string& program,
                                         const std::vector<std::string>& arguments) override;
  [[nodiscard]] HostStatus file_manager_show_items(
      const std::vector<std::string>& file_uris) override;

  std::chrono::steady_clock::time_point monotonic_now() override;
  std::chrono::system_clock::time_point utc_now() override;
  bool sleep_for(std::chrono::nanoseconds duration, std::stop_token stop) override;

 private:
  // Runs `operation` with the window on the interface thread (in place when already there).
  [[nodiscard]] HostStatus window_operation(std::string_view label,
                                            std::function<void(Desktop&)> operation,
                                            bool always_post = false);
  template <typename T>
  [[nodiscard]] HostValue<T> window_query(std::string_view label, std::function<T(Desktop&)> query);

  Desktop& desktop_;
  std::atomic<bool> closed_{false};
};

}  // namespace tolvaric::platform
