/*
 * Implements a host for code that runs without a desktop. Window operations fail with an error
 * naming the window, while events, clocks, sleeping and starting programs work. Events for
 * everyone and events for a request both end in one call of the sink given at construction, which
 * is the host's only state.
 */
#include "engine_cli/windowless_host.h"

#include "lib/process_start.h"

#include <condition_variable>
#include <mutex>
#include <string>

namespace tolvaric::engine_cli {

namespace {

// Label main gives "window main not found". The bare std::unexpected converts to a status as well
// as to a value result of whatever type, so one helper serves both kinds of operation.
std::unexpected<std::string> no_window(std::string_view label) {
  return std::unexpected("window " + std::string(label) + " not found");
}

}  // namespace

// The sink must hold a function: it is called without a check, and an empty std::function throws
// when called.
WindowlessHost::WindowlessHost(EventSink events) : events_(std::move(events)) {}

bool WindowlessHost::has_window(std::string_view) {
  return false;
}
HostStatus WindowlessHost::show_window(std::string_view label) {
  return no_window(label);
}
HostStatus WindowlessHost::hide_window(std::string_view label) {
  return no_window(label);
}
HostStatus WindowlessHost::focus_window(std::string_view label) {
  return no_window(label);
}
HostStatus WindowlessHost::unminimize_window(std::string_view label) {
  return no_window(label);
}
HostStatus WindowlessHost::minimize_window(std::string_view label) {
  return no_window(label);
}
HostStatus WindowlessHost::maximize_window(std::string_view label) {
  return no_window(label);
}
HostStatus WindowlessHost::unmaximize_window(std::string_view label) {
  return no_window(label);
}
HostStatus WindowlessHost::close_window(std::string_view label) {
  return no_window(label);
}
HostStatus WindowlessHost::destroy_window(std::string_view label) {
  return no_window(label);
}
// The queries fail instead of answering false, so a caller can tell a missing window from one that
// is merely hidden.
HostValue<bool> WindowlessHost::is_window_visible(std::string_view label) {
  return no_window(label);
}
HostValue<bool> WindowlessHost::is_window_minimized(std::string_view label) {
  return no_window(label);
}
HostValue<bool> WindowlessHost::is_window_maximized(std::string_view label) {
  return no_window(label);
}
HostValue<bool> WindowlessHost::is_window_fullscreen(std::string_view label) {
  return no_window(label);
}
HostValue<double> WindowlessHost::window_scale_factor(std::string_view label) {
  return no_window(label);
}
HostValue<WindowPosition> WindowlessHost::window_outer_position(std::string_view label) {
  return no_window(label);
}
HostStatus WindowlessHost::move_window(std::string_view label, WindowPosition) {
  return no_window(label);
}
HostStatus WindowlessHost::set_window_zoom(std::string_view label, double) {
  return no_window(label);
}
HostStatus WindowlessHost::set_ignore_cursor_events(std::string_view label, bool) {
  return no_window(label);
}

// The empty request marks an event that belongs to no request.
HostStatus WindowlessHost::emit_to_all(std::string_view event, std::string_view payload_json) {
  return emit_for_request({}, event, payload_json);
}
HostStatus WindowlessHost::emit_for_request(std::string_view request, std::string_view event,
                                            std::string_view payload_json) {
  // Runs on the emitting thread and without a lock, so a sink used from several threads must do
  // its own locking. Success is reported whatever the sink did with the event.
  events_(request, event, payload_json);
  return {};
}
// The sink is not called here: the event is dropped and the caller gets the error.
HostStatus WindowlessHost::emit_to_window(std::string_view label, std::string_view,
                                          std::string_view) {
  return no_window(label);
}
// The function is dropped without being run, so work that must happen needs another route when
// this fails.
HostStatus WindowlessHost::post_to_interface_thread(std::function<void()>) {
  return std::unexpected(std::string("a session has no interface thread"));
}
// False on whatever thread asks, in keeping with the failing post above.
bool WindowlessHost::on_interface_thread() {
  return false;
}
void WindowlessHost::pick_folder(FolderPickerRequest,
                                 std::function<void(std::optional<std::string>)> done) {
  // Called before pick_folder returns and on the same thread, so the caller must not hold a lock
  // that done also takes.
  done(std::nullopt);
}
HostStatus WindowlessHost::start_program(const std::string& program,
                                         const std::vector<std::string>& arguments) {
  return start_detached_program(program, arguments);
}
HostStatus WindowlessHost::file_manager_show_items(const std::vector<std::string>&) {
  return std::unexpected(std::string("a session has no file manager connection"));
}
// Steady time suits measuring intervals, as changes to the system clock do not move it; utc_now
// follows those changes.
std::chrono::steady_clock::time_point WindowlessHost::monotonic_now() {
  return std::chrono::steady_clock::now();
}
std::chrono::system_clock::time_point WindowlessHost::utc_now() {
  return std::chrono::system_clock::now();
}
bool WindowlessHost::sleep_for(std::chrono::nanoseconds duration, std::stop_token stop) {
  // Both objects can be local because no other code notifies them: the wait ends when the duration
  // has passed or a stop is requested through the token.
  std::mutex lock;
  std::condition_variable_any wake;
  std::unique_lock guard(lock);
  return !wake.wait_for(guard, stop, duration, [] { return false; });
}

}  // namespace tolvaric::engine_cli
