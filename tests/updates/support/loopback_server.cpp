/*
 * Runs a scripted HTTP server on its own thread, so a client under test talks to a real socket.
 * The constructor binds a free loopback port and starts run(), which accepts a client, passes it
 * to handle() and closes it before taking the next. Routes and recorded requests are shared with
 * the test's thread under mutex_, so serve() can change an answer between requests.
 */
#include "updates/support/loopback_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string_view>

namespace tolvaric::testing {
namespace {

// One send call may take just part of the data, so this repeats until the view is empty.
// MSG_NOSIGNAL makes a client that hung up a failed send; without it SIGPIPE would end the whole
// test process.
bool send_all(int socket, std::string_view data) {
  while (!data.empty()) {
    const ssize_t sent = ::send(socket, data.data(), data.size(), MSG_NOSIGNAL);
    if (sent <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

std::string lower(std::string text) {
  // The parameter is unsigned char because tolower is undefined for negative values, which a plain
  // char can hold.
  std::ranges::transform(text, text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

}  // namespace

LoopbackServer::LoopbackServer() {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener_ < 0) throw std::runtime_error("socket failed");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel choose a free port, so tests running side by side do not collide;
  // getsockname below reads back the choice.
  address.sin_port = 0;
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_, 16) != 0)
    throw std::runtime_error("bind or listen failed");
  socklen_t length = sizeof address;
  ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  // The thread starts last, when the socket already listens and port_ is set. A client that
  // connects before the first accept waits in the backlog.
  thread_ = std::thread([this] { run(); });
}

LoopbackServer::~LoopbackServer() {
  // run() sees the flag after its current client or poll wait. Joining before the close keeps the
  // thread from polling a closed descriptor.
  stopping_ = true;
  thread_.join();
  ::close(listener_);
}

std::string LoopbackServer::base_url() const {
  return "http://127.0.0.1:" + std::to_string(port_);
}

void LoopbackServer::serve(const std::string& path, LoopbackResponse response) {
  std::lock_guard lock(mutex_);
  routes_[path] = std::move(response);
}

std::vector<LoopbackRequest> LoopbackServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void LoopbackServer::run() {
  while (!stopping_) {
    pollfd waiting{listener_, POLLIN, 0};
    // The 50 ms limit is what lets the loop look at stopping_ while no client connects.
    if (::poll(&waiting, 1, 50) <= 0) continue;
    const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    // A client that stops talking must not hold the test.
    timeval timeout{5, 0};
    ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::setsockopt(client, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    handle(client);
    ::close(client);
  }
}

void LoopbackServer::handle(int client) {
  std::string head;
  char buffer[4096];
  while (head.find("\r\n\r\n") == std::string::npos) {
    const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
    if (got <= 0) return;
    head.append(buffer, static_cast<std::size_t>(got));
  }
  LoopbackRequest request;
  const std::size_t line_end = head.find("\r\n");
  const std::string line = head.substr(0, line_end);
  const std::size_t first = line.find(' ');
  const std::size_t second = line.find(' ', first + 1);
  // For "GET /a HTTP/1.1" the spaces are at 3 and 6, so this takes 2 characters from position 4:
  // "/a".
  request.path = line.substr(first + 1, second - first - 1);
  std::size_t at = line_end + 2;
  while (true) {
    const std::size_t end = head.find("\r\n", at);
    // A line end found right at the start of a line is the blank line that closes the headers.
    if (end == std::string::npos || end == at) break;
    const std::string header = head.substr(at, end - at);
    const std::size_t colon = header.find(':');
    if (colon != std::string::npos) {
      std::string value = header.substr(colon + 1);
      value.erase(0, value.find_first_not_of(' '));
      request.headers[lower(header.substr(0, colon))] = value;
    }
    at = end + 2;
  }

  LoopbackResponse response;
  {
    // The response is copied out under the lock and sent after it is released, so a test can call
    // serve() or requests() while before_piece holds a response.
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
    const auto it = routes_.find(request.path);
    if (it == routes_.end()) {
      response.status = 404;
      response.reason = "Not Found";
      response.body = "missing";
    } else {
      response = it->second;
    }
  }

  std::string out = "HTTP/1.1 " + std::to_string(response.status) + " " + response.reason + "\r\n";
  out += "Content-Type: " + response.content_type + "\r\nConnection: close\r\n";
  if (response.send_length)
    out +=
        "Content-Length: " + response.length_header.value_or(std::to_string(response.body.size())) +
        "\r\n";
  else
    out += "Transfer-Encoding: chunked\r\n";
  out += "\r\n";
  if (!send_all(client, out)) return;

  const std::size_t piece = response.piece_size == 0 ? response.body.size() : response.piece_size;
  std::string_view rest = response.body;
  bool first_piece = true;
  while (!rest.empty()) {
    if (!first_piece) {
      std::this_thread::sleep_for(std::chrono::milliseconds(15));
      if (response.before_piece) response.before_piece();
    }
    first_piece = false;
    const std::string_view part = rest.substr(0, std::min(piece, rest.size()));
    rest.remove_prefix(part.size());
    if (response.send_length) {
      if (!send_all(client, part)) return;
    } else {
      char size[32];
      // Chunk sizes are hexadecimal: a piece of 8192 bytes is announced as "2000".
      std::snprintf(size, sizeof size, "%zx\r\n", part.size());
      if (!send_all(client, size) || !send_all(client, part) || !send_all(client, "\r\n")) return;
    }
  }
  if (!response.send_length) send_all(client, "0\r\n\r\n");
}

}  // namespace tolvaric::testing
