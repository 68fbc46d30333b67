/*
 * Answers the host interface from memory: window calls, events, dialogs and started programs are
 * appended to lists under one mutex, and tests read back copies of those lists. Window operations
 * go through one helper that logs the call first and then looks its name up in a set of operations
 * told to fail. Posted tasks queue up until a test drains them, and both clocks move only when
 * something sleeps. The driver owns such a host with a command layer on top, turns the layer's
 * reply callback into a future, and shuts the layer down before its members are destroyed.
 */
#include "lib/fake_host.h"

#include <gtest/gtest.h>

namespace tolvaric::testing {

// Names stay in the set for the host's lifetime. Only the window operations and
// post_to_interface_thread look there; programs and the file manager have switches of their own.
void FakeHost::fail(std::string op) {
  std::lock_guard guard(lock_);
  failing_.insert(std::move(op));
}
void FakeHost::set_maximized(bool maximized) {
  std::lock_guard guard(lock_);
  maximized_ = maximized;
}
// The answer stays in force for later dialogs until it is replaced; an empty optional makes the
// dialog answer without a folder.
void FakeHost::set_picked_folder(std::optional<std::string> folder) {
  std::lock_guard guard(lock_);
  picked_ = std::move(folder);
}
void FakeHost::set_file_manager_answers(bool answers) {
  std::lock_guard guard(lock_);
  file_manager_answers_ = answers;
}
void FakeHost::set_start_fails(bool fails) {
  std::lock_guard guard(lock_);
  start_fails_ = fails;
}

// Returning a copy made under the lock lets a test walk the list while job threads still append to
// the original.
std::vector<std::string> FakeHost::window_calls() const {
  std::lock_guard guard(lock_);
  return window_calls_;
}
std::vector<FakeHost::Event> FakeHost::events() const {
  std::lock_guard guard(lock_);
  return events_;
}
// Filters the snapshot from events(), which takes the lock itself. Locking here as well would
// deadlock, since std::mutex is not recursive.
std::vector<FakeHost::Event> FakeHost::events_named(std::string_view name) const {
  std::vector<Event> found;
  for (const Event& event : events())
    if (event.name == name) found.push_back(event);
  return found;
}
std::vector<FolderPickerRequest> FakeHost::picker_requests() const {
  std::lock_guard guard(lock_);
  return picker_requests_;
}
std::vector<std::string> FakeHost::started_programs() const {
  std::lock_guard guard(lock_);
  return started_;
}
std::vector<std::vector<std::string>> FakeHost::shown_items() const {
  std::lock_guard guard(lock_);
  return shown_items_;
}

std::size_t FakeHost::run_posted() {
  std::vector<std::function<void()>> tasks;
  {
    std::lock_guard guard(lock_);
    // Swapping the queue out lets the tasks run without the lock, so a task may call back into the
    // host. What it posts then waits for the next run: with two tasks queued, the first posting a
    // third, this returns 2.
    tasks.swap(posted_);
  }
  for (auto& task : tasks)
    task();
  return tasks.size();
}

HostStatus FakeHost::window_op(std::string op, std::string_view label, std::string detail) {
  std::lock_guard guard(lock_);
  std::string entry = op + " " + std::string(label);
  if (!detail.empty()) entry += " " + detail;
  // Logged before the failure check, so a call that fails still shows up in window_calls().
  // Zooming "main" to 1.5 gives "set_window_zoom main 1.5".
  window_calls_.push_back(entry);
  if (failing_.contains(op)) return std::unexpected(op + " failed");
  // Reached only when the operation succeeds. One flag serves all labels, so maximizing one window
  // changes the answer for the others too.
  if (op == "maximize_window") maximized_ = true;
  if (op == "unmaximize_window") maximized_ = false;
  return {};
}

// Only "main" exists here, but window_op does not check labels, so calls on other labels are
// recorded and succeed as well.
bool FakeHost::has_window(std::string_view label) {
  return label == "main";
}
HostStatus FakeHost::show_window(std::string_view label) {
  return window_op("show_window", label);
}
HostStatus FakeHost::hide_window(std::string_view label) {
  return window_op("hide_window", label);
}
HostStatus FakeHost::focus_window(std::string_view label) {
  return window_op("focus_window", label);
}
HostStatus FakeHost::unminimize_window(std::string_view label) {
  return window_op("unminimize_window", label);
}
HostStatus FakeHost::minimize_window(std::string_view label) {
  return window_op("minimize_window", label);
}
HostStatus FakeHost::maximize_window(std::string_view label) {
  return window_op("maximize_window", label);
}
HostStatus FakeHost::unmaximize_window(std::string_view label) {
  return window_op("unmaximize_window", label);
}
HostStatus FakeHost::close_window(std::string_view label) {
  return window_op("close_window", label);
}
HostStatus FakeHost::destroy_window(std::string_view label) {
  return window_op("destroy_window", label);
}
// Queries are logged and can be told to fail just like actions; otherwise the answer is fixed.
HostValue<bool> FakeHost::is_window_visible(std::string_view label) {
  if (auto status = window_op("is_window_visible", label); !status)
    return std::unexpected(status.error());
  return true;
}
HostValue<bool> FakeHost::is_window_minimized(std::string_view label) {
  if (auto status = window_op("is_window_minimized", label); !status)
    return std::unexpected(status.error());
  return false;
}
HostValue<bool> FakeHost::is_window_maximized(std::string_view label) {
  if (auto status = window_op("is_window_maximized", label); !status)
    return std::unexpected(status.error());
  // Taken only after window_op has returned and released the same mutex; holding it across that
  // call would deadlock.
  std::lock_guard guard(lock_);
  return maximized_;
}
HostValue<bool> FakeHost::is_window_fullscreen(std::string_view label) {
  if (auto status = window_op("is_window_fullscreen", label); !status)
    return std::unexpected(status.error());
  return false;
}
HostValue<double> FakeHost::window_scale_factor(std::string_view label) {
  if (auto status = window_op("window_scale_factor", label); !status)
    return std::unexpected(status.error());
  return 1.0;
}
HostValue<WindowPosition> FakeHost::window_outer_position(std::string_view label) {
  if (auto status = window_op("window_outer_position", label); !status)
    return std::unexpected(status.error());
  return WindowPosition{};
}
HostStatus FakeHost::move_window(std::string_view label, WindowPosition position) {
  return window_op("move_window", label,
                   std::to_string(position.x) + "," + std::to_string(position.y));
}
HostStatus FakeHost::set_window_zoom(std::string_view label, double zoom) {
  char text[32];
  // %g drops trailing zeros, so 1.0 is logged as "1" and 1.25 as "1.25". Its six significant
  // digits fit easily in the buffer.
  std::snprintf(text, sizeof text, "%g", zoom);
  return window_op("set_window_zoom", label, text);
}
HostStatus FakeHost::set_ignore_cursor_events(std::string_view label, bool ignore) {
  return window_op("set_ignore_cursor_events", label, ignore ? "true" : "false");
}

HostStatus FakeHost::emit_to_all(std::string_view event, std::string_view payload_json) {
  std::lock_guard guard(lock_);
  events_.push_back({std::string(event), "", std::string(payload_json)});
  return {};
}
HostStatus FakeHost::emit_to_window(std::string_view label, std::string_view event,
                                    std::string_view payload_json) {
  std::lock_guard guard(lock_);
  events_.push_back({std::string(event), std::string(label), std::string(payload_json)});
  return {};
}

// Nothing runs here: the task waits for run_posted(). When told to fail, the task is dropped and
// not queued.
HostStatus FakeHost::post_to_interface_thread(std::function<void()> task) {
  std::lock_guard guard(lock_);
  if (failing_.contains("post_to_interface_thread"))
    return std::unexpected(std::string("post_to_interface_thread failed"));
  posted_.push_back(std::move(task));
  return {};
}
// The answer is the same on each thread, even inside a task that run_posted() is running.
bool FakeHost::on_interface_thread() {
  return false;
}

void FakeHost::pick_folder(FolderPickerRequest request,
                           std::function<void(std::optional<std::string>)> done) {
  std::optional<std::string> answer;
  {
    std::lock_guard guard(lock_);
    picker_requests_.push_back(request);
    answer = picked_;
  }
  // Called on the caller's thread before pick_folder returns, and outside the lock, so the
  // callback may use the host again.
  done(answer);
}

HostStatus FakeHost::start_program(const std::string& program,
                                   const std::vector<std::string>& arguments) {
  std::lock_guard guard(lock_);
  std::string entry = program;
  for (const std::string& argument : arguments)
    entry += "|" + argument;
  // Recorded even when the start then fails. Program "p" with arguments "a" and "b" becomes
  // "p|a|b".
  started_.push_back(entry);
  if (start_fails_) return std::unexpected(std::string("No such file or directory"));
  return {};
}

HostStatus FakeHost::file_manager_show_items(const std::vector<std::string>& file_uris) {
  std::lock_guard guard(lock_);
  if (!file_manager_answers_)
    return std::unexpected(std::string("The name org.freedesktop.FileManager1 was not provided"));
  // Unlike a failed program start, a refused request leaves no record.
  shown_items_.push_back(file_uris);
  return {};
}

std::chrono::steady_clock::time_point FakeHost::monotonic_now() {
  std::lock_guard guard(lock_);
  return std::chrono::steady_clock::time_point(
      std::chrono::duration_cast<std::chrono::steady_clock::duration>(elapsed_));
}
// A fixed base plus the virtual time keeps timestamps repeatable: after a two-second sleep this
// reads 1'800'000'002 seconds past the clock's epoch, and monotonic_now() has moved by the same
// two seconds.
std::chrono::system_clock::time_point FakeHost::utc_now() {
  std::lock_guard guard(lock_);
  return std::chrono::system_clock::time_point(std::chrono::seconds(1'800'000'000)) +
         std::chrono::duration_cast<std::chrono::system_clock::duration>(elapsed_);
}
// Returns at once and moves both clocks forward. A stop requested beforehand gives false and
// leaves the time unchanged.
bool FakeHost::sleep_for(std::chrono::nanoseconds duration, std::stop_token stop) {
  if (stop.stop_requested()) return false;
  std::lock_guard guard(lock_);
  elapsed_ += duration;
  return true;
}

// The layer is built on host_, which is declared first and therefore outlives it.
CommandDriver::CommandDriver(CommandLayerOptions options)
    : layer_(std::make_unique<CommandLayer>(host_, std::move(options))) {}

// A test may already have shut the layer down, as JobsTest does, so shutdown has to accept a
// second call.
CommandDriver::~CommandDriver() {
  layer_->shutdown();
}

std::future<CommandReply> CommandDriver::send(std::string_view command, std::string_view args_json,
                                              std::string_view window) {
  // Sharing the promise keeps the callback copyable and the promise alive after send returns. The
  // callback may run only once, because a second set_value throws.
  auto promise = std::make_shared<std::promise<CommandReply>>();
  std::future<CommandReply> future = promise->get_future();
  layer_->dispatch_command(window, command, args_json,
                           [promise](CommandReply reply) { promise->set_value(std::move(reply)); });
  return future;
}

CommandReply CommandDriver::call(std::string_view command, std::string_view args_json,
                                 std::string_view window) {
  std::future<CommandReply> future = send(command, args_json, window);
  return await_reply(future);
}

CommandReply await_reply(std::future<CommandReply>& reply) {
  // On a timeout the test is marked failed and gets a refusal instead of hanging.
  if (reply.wait_for(std::chrono::minutes(5)) != std::future_status::ready) {
    ADD_FAILURE() << "no reply within five minutes";
    return CommandReply::refusal("no reply");
  }
  // get() uses the future up, so a reply can be awaited only once.
  return reply.get();
}

std::string describe(const CommandReply& reply) {
  return (reply.refused ? "refused: " : "reply: ") + reply.text;
}

}  // namespace tolvaric::testing
