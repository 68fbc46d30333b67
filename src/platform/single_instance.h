#pragma once
// One running copy per user and data folder. The first start listens on an abstract local socket;
// a later start finds it, asks the running copy to come forward and ends.

#include <functional>
#include <string>

namespace tolvaric::platform {

class SingleInstance {
 public:
  // `key` names the instance (the data folder's path); `on_second_start` runs on the main loop's
  // thread each time another start of the same user asks.
  SingleInstance(const std::string& key, std::function<void()> on_second_start);
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // True when this process is the first: it now listens. False when another copy answered and was
  // told about this start, so this process should end.
  bool claim();

 private:
  std::string address_;
  std::function<void()> on_second_start_;
  int listen_fd_ = -1;
  unsigned watch_ = 0;
};

}  // namespace tolvaric::platform
