#pragma once
// A host with recorded windows, events, dialogs and programs and a virtual clock, and a driver that
// sends page calls to a command layer over it the way the page does: a command name and its
// argument JSON text.

#include "lib/command_layer.h"
#include "lib/host.h"

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace tolvaric {
// Readable replies in failure messages.
inline void PrintTo(const CommandReply& reply, std::ostream* out) {
  *out << (reply.refused ? "refused: " : "reply: ") << reply.text;
}
}  // namespace tolvaric

namespace tolvaric::testing {

class FakeHost : public Host {
 public:
  struct Event {
    std::string name;
    std::string target;  // "" for every window
    std::string payload;
  };

  // Window operations named here ("show_window", "is_window_maximized", ...) fail with
  // "<op> failed".
  void fail(std::string op);
  void set_maximized(bool maximized);
  // What the next folder dialogs answer.
  void set_picked_folder(std::optional<std::string> folder);
  void set_file_manager_answers(bool answers);
  void set_start_fails(bool fails);

  // "<op> <label>[ <detail>]" per window operation, in call order.
  std::vector<std::string> window_calls() const;
  std::vector<Event> events() const;
  std::vector<Event> events_named(std::string_view name) const;
  std::vector<FolderPickerRequest> picker_requests() const;
  // Program and arguments joined with "|".
  std::vector<std::string> started_programs() const;
  std::vector<std::vector<std::string>> shown_items() const;
  // Runs what was posted to the interface thread; returns how many tasks ran.
  std::size_t run_posted();

  bool has_window(std::string_view label) override;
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
  HostStatus move_window(std::string_view label, WindowPosition position) override;
  HostStatus set_window_zoom(std::string_view label, double zoom) override;
  HostStatus set_ignore_cursor_events(std::string_view label, bool ignore) override;
  HostStatus emit_to_all(std::string_view event, std::string_view payload_json) override;
  HostStatus emit_to_window(std::string_view label, std::string_view event,
                            std::string_view payload_json) override;
  HostStatus post_to_interface_thread(std::function<void()> task) override;
  bool on_interface_thread() override;
  void pick_folder(FolderPickerRequest request,
                   std::function<void(std::optional<std::string>)> done) override;
  HostStatus start_program(const std::string& program,
                           const std::vector<std::string>& arguments) override;
  HostStatus file_manager_show_items(const std::vector<std::string>& file_uris) override;
  std::chrono::steady_clock::time_point monotonic_now() override;
  std::chrono::system_clock::time_point utc_now() override;
  bool sleep_for(std::chrono::nanoseconds duration, std::stop_token stop) override;

 private:
  HostStatus window_op(std::string op, std::string_view label, std::string detail = "");
  mutable std::mutex lock_;
  std::set<std::string> failing_;
  bool maximized_ = false;
  std::optional<std::string> picked_;
  bool file_manager_answers_ = true;
  bool start_fails_ = false;
  std::vector<std::string> window_calls_;
  std::vector<Event> events_;
  std::vector<FolderPickerRequest> picker_requests_;
  std::vector<std::string> started_;
  std::vector<std::vector<std::string>> shown_items_;
  std::vector<std::function<void()>> posted_;
  std::chrono::nanoseconds elapsed_{0};
};

// A command layer over a fake host, called the way the page calls it.
class CommandDriver {
 public:
  explicit CommandDriver(CommandLayerOptions options = {});
  ~CommandDriver();

  // Sends the call and waits for its answer (a failed test after a generous limit).
  CommandReply call(std::string_view command, std::string_view args_json = "{}",
                    std::string_view window = "main");
  // Sends the call without waiting.
  std::future<CommandReply> send(std::string_view command, std::string_view args_json = "{}",
                                 std::string_view window = "main");

  FakeHost& host() { return host_; }
  CommandLayer& layer() { return *layer_; }
  TolvaricState& state() { return layer_->state(); }

 private:
  FakeHost host_;
  std::unique_ptr<CommandLayer> layer_;
};

// Waits for a future with a limit that only a hung layer reaches.
CommandReply await_reply(std::future<CommandReply>& reply);

// A refusal or a JSON reply, printed for failure messages.
std::string describe(const CommandReply& reply);

}  // namespace tolvaric::testing
