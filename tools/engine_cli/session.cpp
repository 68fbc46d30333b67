#include "engine_cli/session.h"

#include "lib/arguments.h"
#include "lib/command_layer.h"
#include "lib/process_start.h"

#include <condition_variable>
#include <istream>
#include <mutex>
#include <ostream>
#include <string>

namespace tolvaric::engine_cli {

namespace {

// Writes whole lines from any thread.
class LineWriter {
 public:
  explicit LineWriter(std::ostream& out) : out_(out) {}
  void write(const std::string& line) {
    std::lock_guard guard(lock_);
    out_ << line << '\n';
    out_.flush();
  }

 private:
  std::mutex lock_;
  std::ostream& out_;
};

std::string json_text(std::string_view text) {
  return Json(std::string(text)).dump(-1, ' ', false, Json::error_handler_t::replace);
}

// The opening of a line that belongs to a request: the id first, when there is one.
std::string line_start(std::string_view id) {
  return id.empty() ? std::string("{") : "{\"id\":" + std::string(id) + ",";
}

// A host with no windows: window operations fail, dialogs answer nothing, events become lines.
class SessionHost : public Host {
 public:
  explicit SessionHost(LineWriter& writer) : writer_(writer) {}

  bool has_window(std::string_view) override { return false; }
  HostStatus show_window(std::string_view label) override { return no_window(label); }
  HostStatus hide_window(std::string_view label) override { return no_window(label); }
  HostStatus focus_window(std::string_view label) override { return no_window(label); }
  HostStatus unminimize_window(std::string_view label) override { return no_window(label); }
  HostStatus minimize_window(std::string_view label) override { return no_window(label); }
  HostStatus maximize_window(std::string_view label) override { return no_window(label); }
  HostStatus unmaximize_window(std::string_view label) override { return no_window(label); }
  HostStatus close_window(std::string_view label) override { return no_window(label); }
  HostStatus destroy_window(std::string_view label) override { return no_window(label); }
  HostValue<bool> is_window_visible(std::string_view label) override { return no_window(label); }
  HostValue<bool> is_window_minimized(std::string_view label) override { return no_window(label); }
  HostValue<bool> is_window_maximized(std::string_view label) override { return no_window(label); }
  HostValue<bool> is_window_fullscreen(std::string_view label) override { return no_window(label); }
  HostValue<double> window_scale_factor(std::string_view label) override {
    return no_window(label);
  }
  HostValue<WindowPosition> window_outer_position(std::string_view label) override {
    return no_window(label);
  }
  HostStatus move_window(std::string_view label, WindowPosition) override {
    return no_window(label);
  }
  HostStatus set_window_zoom(std::string_view label, double) override { return no_window(label); }
  HostStatus set_ignore_cursor_events(std::string_view label, bool) override {
    return no_window(label);
  }

  HostStatus emit_to_all(std::string_view event, std::string_view payload_json) override {
    return emit_for_request({}, event, payload_json);
  }
  HostStatus emit_for_request(std::string_view request, std::string_view event,
                              std::string_view payload_json) override {
    writer_.write(line_start(request) + "\"event\":" + json_text(event) +
                  ",\"payload\":" + std::string(payload_json) + "}");
    return {};
  }
  HostStatus emit_to_window(std::string_view label, std::string_view, std::string_view) override {
    return no_window(label);
  }
  HostStatus post_to_interface_thread(std::function<void()>) override {
    return std::unexpected(std::string("a session has no interface thread"));
  }
  bool on_interface_thread() override { return false; }
  void pick_folder(FolderPickerRequest,
                   std::function<void(std::optional<std::string>)> done) override {
    done(std::nullopt);
  }
  HostStatus start_program(const std::string& program,
                           const std::vector<std::string>& arguments) override {
    return start_detached_program(program, arguments);
  }
  HostStatus file_manager_show_items(const std::vector<std::string>&) override {
    return std::unexpected(std::string("a session has no file manager connection"));
  }
  std::chrono::steady_clock::time_point monotonic_now() override {
    return std::chrono::steady_clock::now();
  }
  std::chrono::system_clock::time_point utc_now() override {
    return std::chrono::system_clock::now();
  }
  bool sleep_for(std::chrono::nanoseconds duration, std::stop_token stop) override {
    std::mutex lock;
    std::condition_variable_any wake;
    std::unique_lock guard(lock);
    return !wake.wait_for(guard, stop, duration, [] { return false; });
  }

 private:
  static std::unexpected<std::string> no_window(std::string_view label) {
    return std::unexpected("window " + std::string(label) + " not found");
  }
  LineWriter& writer_;
};

}  // namespace

std::expected<SessionRequest, SessionRefusal> read_session_request(std::string_view line) {
  // The request object is one level above its args.
  auto read = parse_json_within_depth(line, MAX_ARGS_DEPTH + 1);
  if (!read) {
    if (read.error().tooDeep)
      return std::unexpected(SessionRefusal{{}, std::string(ARGS_TOO_DEEP)});
    return std::unexpected(SessionRefusal{{}, std::string(NOT_JSON) + read.error().reason});
  }
  const Json& request = *read;
  if (!request.is_object()) return std::unexpected(SessionRefusal{{}, std::string(NOT_A_REQUEST)});
  std::string id;
  if (auto found = request.find("id"); found != request.end()) {
    if (!found->is_number() && !found->is_string())
      return std::unexpected(SessionRefusal{{}, std::string(BAD_REQUEST_ID)});
    id = found->dump(-1, ' ', false, Json::error_handler_t::replace);
  }
  auto command = request.find("command");
  if (command == request.end() || !command->is_string())
    return std::unexpected(SessionRefusal{id, std::string(NOT_A_REQUEST)});
  auto args = request.find("args");
  return SessionRequest{command->get<std::string>(),
                        args == request.end() ? std::string("{}") : args->dump(), id};
}

std::string session_answer_line(std::string_view id, bool refused, std::string_view text) {
  if (refused) return line_start(id) + "\"refused\":" + json_text(text) + "}";
  return line_start(id) + "\"reply\":" + std::string(text) + "}";
}

int run_session(std::istream& in, std::ostream& out) {
  LineWriter writer(out);
  SessionHost host(writer);
  CommandLayer layer(host);

  std::mutex pending_lock;
  std::condition_variable all_answered;
  std::size_t pending = 0;

  std::string line;
  while (std::getline(in, line)) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    auto request = read_session_request(line);
    if (!request) {
      writer.write(session_answer_line(request.error().id, true, request.error().text));
      continue;
    }
    {
      std::lock_guard guard(pending_lock);
      ++pending;
    }
    layer.dispatch_command(
        "main", request->command, request->args,
        [&, id = request->id](const CommandReply& reply) {
          writer.write(session_answer_line(id, reply.refused, reply.text));
          std::lock_guard guard(pending_lock);
          --pending;
          all_answered.notify_all();
        },
        request->id);
  }
  {
    std::unique_lock guard(pending_lock);
    all_answered.wait(guard, [&] { return pending == 0; });
  }
  layer.shutdown();
  return 0;
}

}  // namespace tolvaric::engine_cli
