#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for the updater tests: fixed responses by path, one
// connection at a time, closed after each response.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tolvaric::testing {

struct LoopbackResponse {
  int status = 200;
  std::string reason = "OK";
  std::string body;
  std::string content_type = "application/octet-stream";
  // Without a length the body is sent chunked, so the client never knows its size.
  bool send_length = true;
  // Replaces the real length in the header when set.
  std::optional<std::string> length_header;
  // The body goes out in pieces of this size, with `before_piece` called and a short pause
  // before each piece after the first.
  std::size_t piece_size = 0;
  std::function<void()> before_piece;
};

struct LoopbackRequest {
  std::string path;
  std::map<std::string, std::string> headers;  // names in lower case
};

class LoopbackServer {
 public:
  LoopbackServer();
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  // "http://127.0.0.1:<port>"
  std::string base_url() const;
  void serve(const std::string& path, LoopbackResponse response);
  std::vector<LoopbackRequest> requests() const;

 private:
  void run();
  void handle(int client);

  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::map<std::string, LoopbackResponse> routes_;
  std::vector<LoopbackRequest> requests_;
  std::thread thread_;
};

}  // namespace tolvaric::testing
