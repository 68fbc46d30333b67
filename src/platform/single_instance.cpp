#include "platform/single_instance.h"

#include <glib-unix.h>
#include <glib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <functional>

namespace tolvaric::platform {

namespace {

constexpr char kGreeting[] = "tolvaric:second-start\n";

sockaddr_un address_of(const std::string& name, socklen_t& length) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Abstract namespace: nothing on disk to go stale after a crash.
  address.sun_path[0] = '\0';
  const size_t n = std::min(name.size(), sizeof(address.sun_path) - 1);
  std::memcpy(address.sun_path + 1, name.data(), n);
  length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + n);
  return address;
}

bool tell_running_copy(const std::string& name) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  socklen_t length;
  sockaddr_un address = address_of(name, length);
  bool told = false;
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), length) == 0) {
    told = write(fd, kGreeting, sizeof kGreeting - 1) == static_cast<ssize_t>(sizeof kGreeting - 1);
    char ack;
    // Wait (briefly) until the running copy has read the greeting.
    timeval timeout{2, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    (void)read(fd, &ack, 1);
  }
  close(fd);
  return told;
}

gboolean on_connection(gint fd, GIOCondition, gpointer data) {
  auto* self = static_cast<std::function<void()>*>(data);
  const int peer = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
  if (peer < 0) return G_SOURCE_CONTINUE;
  // Only the same user may bring the window forward.
  ucred credentials{};
  socklen_t size = sizeof credentials;
  bool trusted = getsockopt(peer, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 &&
                 credentials.uid == getuid();
  char buffer[sizeof kGreeting] = {};
  timeval timeout{1, 0};
  setsockopt(peer, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  const ssize_t got = read(peer, buffer, sizeof kGreeting - 1);
  trusted = trusted && got == static_cast<ssize_t>(sizeof kGreeting - 1) &&
            std::memcmp(buffer, kGreeting, sizeof kGreeting - 1) == 0;
  (void)write(peer, "k", 1);
  close(peer);
  if (trusted && *self) (*self)();
  return G_SOURCE_CONTINUE;
}

}  // namespace

SingleInstance::SingleInstance(const std::string& key, std::function<void()> on_second_start)
    : on_second_start_(std::move(on_second_start)) {
  const std::string hash = std::to_string(std::hash<std::string>{}(key));
  address_ = "tolvaric-engine-" + std::to_string(getuid()) + "-" + hash;
}

SingleInstance::~SingleInstance() {
  if (watch_) g_source_remove(watch_);
  if (listen_fd_ >= 0) close(listen_fd_);
}

bool SingleInstance::claim() {
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (tell_running_copy(address_)) return false;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return true;  // no sockets at all: run alone rather than not at all
    socklen_t length;
    sockaddr_un address = address_of(address_, length);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0 && listen(fd, 8) == 0) {
      listen_fd_ = fd;
      watch_ = g_unix_fd_add(fd, G_IO_IN, on_connection, &on_second_start_);
      return true;
    }
    close(fd);
    // Another copy bound the name between our connect and bind: ask it instead.
    g_usleep(gulong{50} * 1000);
  }
  return true;
}

}  // namespace tolvaric::platform
