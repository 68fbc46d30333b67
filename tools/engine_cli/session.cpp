/*
 * Serves requests read line by line from a stream until it ends. Each line is parsed into a
 * request and dispatched to the command layer, whose reply callback writes the answer; events
 * reach the same line writer through the windowless host. Ids travel as JSON text, so they are put
 * back into output lines without being quoted again. The callbacks refer to locals of the loop's
 * function, which therefore waits for the count of unanswered requests to reach zero before it
 * shuts the layer down.
 */
#include "engine_cli/session.h"

#include "engine_cli/windowless_host.h"
#include "lib/arguments.h"
#include "lib/command_layer.h"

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

// Invalid UTF-8 is replaced here; the JSON library's default handler would throw.
std::string json_text(std::string_view text) {
  return Json(std::string(text)).dump(-1, ' ', false, Json::error_handler_t::replace);
}

// The opening of a line that belongs to a request: the id first, when there is one.
std::string line_start(std::string_view id) {
  // The id 7 gives {"id":7, as the opening. An id that is an empty text arrives as two quote
  // characters, so it still counts as an id.
  return id.empty() ? std::string("{") : "{\"id\":" + std::string(id) + ",";
}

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
  // From here on the id is known, so the refusal can carry it.
  if (command == request.end() || !command->is_string())
    return std::unexpected(SessionRefusal{id, std::string(NOT_A_REQUEST)});
  auto args = request.find("args");
  return SessionRequest{command->get<std::string>(),
                        args == request.end() ? std::string("{}") : args->dump(), id};
}

std::string session_answer_line(std::string_view id, bool refused, std::string_view text) {
  if (refused) return line_start(id) + "\"refused\":" + json_text(text) + "}";
  // A reply's text goes in as it stands and so must already be JSON, while a refusal is plain text
  // and gets quoted.
  return line_start(id) + "\"reply\":" + std::string(text) + "}";
}

int run_session(std::istream& in, std::ostream& out) {
  LineWriter writer(out);
  WindowlessHost host(
      [&writer](std::string_view request, std::string_view event, std::string_view payload_json) {
        writer.write(line_start(request) + "\"event\":" + json_text(event) +
                     ",\"payload\":" + std::string(payload_json) + "}");
      });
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
      // Counted before the dispatch: a reply that came first would take the unsigned count below
      // zero and wrap it. The lock is released again before the dispatch, since the callback takes
      // it too.
      std::lock_guard guard(pending_lock);
      ++pending;
    }
    // The callback keeps its own copy of the id, because request ends with this pass of the loop.
    layer.dispatch_command(
        "main", request->command, request->args,
        [&, id = request->id](const CommandReply& reply) {
          // Written before the count drops, so a count of zero means that every answer is out.
          writer.write(session_answer_line(id, reply.refused, reply.text));
          std::lock_guard guard(pending_lock);
          --pending;
          // Notified under the lock, so the waiting thread cannot leave the function and destroy
          // the condition variable during this call.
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
