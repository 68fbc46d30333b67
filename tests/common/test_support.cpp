#include "common/test_support.h"

#include "fmod/mod/pool.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>

namespace tolvaric::testing {

namespace fs = std::filesystem;

TempDir::TempDir() {
  std::string templ = (fs::temp_directory_path() / "tolvaric-test-XXXXXX").string();
  if (::mkdtemp(templ.data()) == nullptr) {
    throw std::runtime_error(std::string("mkdtemp: ") + std::strerror(errno));
  }
  path_ = templ;
}

TempDir::~TempDir() {
  std::error_code ec;
  // Tests may leave read-only folders behind; make them writable before removal.
  for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    if (it->is_directory(ec) && !it->is_symlink(ec)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
  }
  fs::remove_all(path_, ec);
}

void write_file(const fs::path& path, std::string_view bytes) {
  if (path.has_parent_path()) fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  ASSERT_TRUE(out) << "cannot write " << path;
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << "cannot read " << path;
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void set_mtime_ms(const fs::path& path, std::int64_t ms) {
  struct timespec times[2];
  times[0].tv_sec = ms / 1000;
  times[0].tv_nsec = (ms % 1000) * 1000000;
  times[1] = times[0];
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0)
      << "utimensat " << path << ": " << std::strerror(errno);
}

ScopedEnv::ScopedEnv(std::string name, const std::optional<std::string>& value)
    : name_(std::move(name)) {
  if (const char* old = std::getenv(name_.c_str())) previous_ = old;
  if (value) {
    ::setenv(name_.c_str(), value->c_str(), 1);
  } else {
    ::unsetenv(name_.c_str());
  }
}

ScopedEnv::~ScopedEnv() {
  if (previous_) {
    ::setenv(name_.c_str(), previous_->c_str(), 1);
  } else {
    ::unsetenv(name_.c_str());
  }
}

fs::path real_fixtures_root() {
  if (const char* env = std::getenv("TOLVARIC_REAL_FIXTURES_DIR"); env && *env) {
    return fs::is_directory(env) ? fs::path(env) : fs::path();
  }
  fs::path p = TOLVARIC_REAL_FIXTURES;
  std::error_code ec;
  if (fs::is_directory(p, ec)) return fs::absolute(p).lexically_normal();
  return {};
}

bool running_in_ci() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::string_view(ci) == "true";
}

namespace {

// The two capabilities that override read permissions, bit masks of the first data word.
constexpr std::uint32_t kPermissionOverrides =
    (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);

bool set_permission_overrides(bool raised) {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2]{};
  if (::syscall(SYS_capget, &header, data) != 0) return false;
  if (raised) {
    data[0].effective |= data[0].permitted & kPermissionOverrides;
  } else {
    data[0].effective &= ~kPermissionOverrides;
  }
  return ::syscall(SYS_capset, &header, data) == 0;
}

}  // namespace

UnreadableFile::UnreadableFile(fs::path path) : path_(std::move(path)) {
  previous_ = fs::status(path_).permissions();
  fs::permissions(path_, fs::perms::none);
  capabilities_dropped_ = set_permission_overrides(false);
  // The engine reads on the process pool's threads too, which this thread did not start.
  if (capabilities_dropped_) {
    fmod::process_pool().run_on_each_thread([] { set_permission_overrides(false); });
  }
  const int fd = ::open(path_.c_str(), O_RDONLY);
  if (fd >= 0) {
    ::close(fd);
  } else {
    locked_ = errno == EACCES;
  }
}

UnreadableFile::~UnreadableFile() {
  if (capabilities_dropped_) {
    set_permission_overrides(true);
    fmod::process_pool().run_on_each_thread([] { set_permission_overrides(true); });
  }
  std::error_code ec;
  fs::permissions(path_, previous_, ec);
}

void run_on_one_processor(const std::function<void()>& work) {
  std::thread([&] {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ASSERT_EQ(::sched_getaffinity(0, sizeof allowed, &allowed), 0);
    int first = 0;
    while (!CPU_ISSET(first, &allowed))
      ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
    work();
  }).join();
}

}  // namespace tolvaric::testing
