#include "fixturegen/project_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>

#include "fixturegen/project_render.h"

namespace tolvaric::fixturegen {

namespace fs = std::filesystem;

namespace {

std::string system_error(std::string_view what, const fs::path& path, int err) {
  return std::string(what) + " " + path.string() + ": " + std::strerror(err);
}

std::expected<void, std::string> write_whole(const fs::path& path, const std::string& bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return std::unexpected(system_error("cannot create", path, errno));
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      return std::unexpected(system_error("cannot write", path, err));
    }
    done += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) return std::unexpected(system_error("cannot close", path, errno));
  return {};
}

}  // namespace

std::expected<void, std::string> set_file_time_ms(const fs::path& path, std::int64_t ms) {
  std::int64_t sec = ms / 1000;
  std::int64_t rem = ms % 1000;
  if (rem < 0) {
    rem += 1000;
    sec -= 1;
  }
  struct timespec t[2];
  t[0].tv_sec = static_cast<time_t>(sec);
  t[0].tv_nsec = static_cast<long>(rem * 1000000);
  t[1] = t[0];
  if (::utimensat(AT_FDCWD, path.c_str(), t, AT_SYMLINK_NOFOLLOW) != 0) {
    return std::unexpected(system_error("cannot set the time of", path, errno));
  }
  return {};
}

std::expected<WrittenProject, std::string> write_project(const ProjectDef& def,
                                                         const fs::path& folder,
                                                         const FileTimes& times) {
  std::error_code ec;
  if (fs::exists(folder, ec)) {
    if (!fs::is_directory(folder, ec)) {
      return std::unexpected("not a folder: " + folder.string());
    }
    if (!fs::is_empty(folder, ec)) {
      return std::unexpected("folder is not empty: " + folder.string());
    }
  }
  const std::vector<FileJob> jobs = plan_files(def);

  std::set<std::string> seen;
  std::set<fs::path> dirs;
  for (const auto& job : jobs) {
    if (!seen.insert(job.path).second) {
      return std::unexpected("two files of the project share the path " + job.path);
    }
    fs::path rel(job.path);
    bool escapes = rel.is_absolute();
    for (const auto& part : rel)
      escapes = escapes || part == "..";
    if (escapes) {
      return std::unexpected("file path leaves the project folder: " + job.path);
    }
    dirs.insert((folder / rel).parent_path());
  }
  fs::create_directories(folder, ec);
  if (ec) return std::unexpected("cannot create " + folder.string() + ": " + ec.message());
  for (const auto& d : dirs) {
    fs::create_directories(d, ec);
    if (ec) return std::unexpected("cannot create " + d.string() + ": " + ec.message());
  }

  WrittenProject result;
  result.root = folder;
  result.files.reserve(jobs.size());
  std::size_t spread_count = 0;
  for (const auto& job : jobs) {
    result.files.push_back(job.path);
    if (!times.by_path.contains(job.path)) ++spread_count;
  }
  std::vector<std::int64_t> file_times(jobs.size());
  std::size_t spread_index = 0;
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    if (auto it = times.by_path.find(jobs[i].path); it != times.by_path.end()) {
      file_times[i] = it->second;
    } else if (times.spread_ms > 0 && spread_count > 1) {
      file_times[i] =
          times.default_ms + static_cast<std::int64_t>((static_cast<long double>(times.spread_ms) *
                                                        static_cast<long double>(spread_index++)) /
                                                       static_cast<long double>(spread_count - 1));
    } else {
      file_times[i] = times.default_ms;
    }
    result.times_ms[jobs[i].path] = file_times[i];
  }

  std::atomic<std::size_t> next{0};
  std::atomic<std::uint64_t> bytes{0};
  std::mutex error_mutex;
  std::size_t first_error_index = jobs.size();
  std::string first_error;
  auto worker = [&] {
    for (;;) {
      std::size_t i = next.fetch_add(1);
      if (i >= jobs.size()) return;
      const fs::path path = folder / jobs[i].path;
      std::string content = render_file(def, jobs[i]);
      auto written = write_whole(path, content);
      if (written) written = set_file_time_ms(path, file_times[i]);
      if (!written) {
        std::lock_guard lock(error_mutex);
        if (i < first_error_index) {
          first_error_index = i;
          first_error = written.error();
        }
        continue;
      }
      bytes.fetch_add(content.size());
    }
  };
  unsigned n = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
  n = static_cast<unsigned>(std::min<std::size_t>(n, std::max<std::size_t>(1, jobs.size() / 64)));
  std::vector<std::thread> threads;
  for (unsigned t = 1; t < n; ++t)
    threads.emplace_back(worker);
  worker();
  for (auto& t : threads)
    t.join();
  if (first_error_index < jobs.size()) return std::unexpected(first_error);
  result.bytes = bytes.load();
  return result;
}

}  // namespace tolvaric::fixturegen
