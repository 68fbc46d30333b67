// A direct apply on file systems that lack what ext4 offers (hard links, permission bits), faked by
// the test's system-call layer, and the order in which a first direct apply makes its backup
// folders durable.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "apply_fixture.h"
#include "fixturegen/scenario.h"
#include "fmod/apply/apply_files.h"
#include "fmod/apply/apply_migration.h"
#include "fmod/apply/execute_apply.h"
#include "fmod/apply/output_folders.h"
#include "fmod/mod/paths.h"
#include "fmod/project_files/project_paths.h"
#include "support/json.h"

// A thin layer over a few system calls of the file code, for tests: it makes link() and fchmod()
// answer as a file system without hard links or permissions does (FAT, some FUSE file systems),
// and records, in order, the folders made, the files and folders flushed and the renames. The
// test program's own definitions of these functions take the place of the C library's for the
// whole program (the engine calls them by name), and pass every call on to the C library while
// nothing is asked of them.

namespace tolvaric::fmod::system_calls_testing {

struct SystemCall {
  std::string kind;  // "mkdir", "fsync" or "rename"
  std::string path;  // the folder made, the file or folder flushed, the name renamed
  std::string to;    // rename: the new name
};

// Until the guard ends: link() fails with link_error and fchmod() with fchmod_error (0: the call
// reaches the system).
class FailingCalls {
 public:
  FailingCalls(int link_error, int fchmod_error);
  ~FailingCalls();
  FailingCalls(const FailingCalls&) = delete;
  FailingCalls& operator=(const FailingCalls&) = delete;
};

// Until the recorder ends, every mkdir, fsync and rename of any thread is recorded.
class CallRecorder {
 public:
  CallRecorder();
  ~CallRecorder();
  CallRecorder(const CallRecorder&) = delete;
  CallRecorder& operator=(const CallRecorder&) = delete;
  std::vector<SystemCall> calls() const;
};

}  // namespace tolvaric::fmod::system_calls_testing

namespace tolvaric::fmod::system_calls_testing {
namespace {

std::atomic<int> link_error{0};
std::atomic<int> fchmod_error{0};
std::atomic<bool> recording{false};

std::mutex& calls_lock() {
  static std::mutex lock;
  return lock;
}

std::vector<SystemCall>& recorded() {
  static std::vector<SystemCall> calls;
  return calls;
}

void record(SystemCall call) {
  if (!recording.load()) return;
  std::lock_guard guard(calls_lock());
  recorded().push_back(std::move(call));
}

std::string path_of_descriptor(int fd) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char target[PATH_MAX];
  const ssize_t length = ::readlink(link, target, sizeof target);
  return length < 0 ? std::string() : std::string(target, static_cast<std::size_t>(length));
}

template <class Function>
Function next_definition(const char* name) {
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

FailingCalls::FailingCalls(int link, int fchmod) {
  link_error = link;
  fchmod_error = fchmod;
}

FailingCalls::~FailingCalls() {
  link_error = 0;
  fchmod_error = 0;
}

CallRecorder::CallRecorder() {
  {
    std::lock_guard guard(calls_lock());
    recorded().clear();
  }
  recording = true;
}

CallRecorder::~CallRecorder() {
  recording = false;
}

std::vector<SystemCall> CallRecorder::calls() const {
  std::lock_guard guard(calls_lock());
  return recorded();
}

}  // namespace tolvaric::fmod::system_calls_testing

namespace faked_calls = tolvaric::fmod::system_calls_testing;

extern "C" int link(const char* from, const char* to) noexcept {
  if (const int error = faked_calls::link_error.load(); error != 0) {
    errno = error;
    return -1;
  }
  static const auto next = faked_calls::next_definition<int (*)(const char*, const char*)>("link");
  return next(from, to);
}

extern "C" int fchmod(int fd, mode_t mode) noexcept {
  if (const int error = faked_calls::fchmod_error.load(); error != 0) {
    errno = error;
    return -1;
  }
  static const auto next = faked_calls::next_definition<int (*)(int, mode_t)>("fchmod");
  return next(fd, mode);
}

extern "C" int mkdir(const char* path, mode_t mode) noexcept {
  static const auto next = faked_calls::next_definition<int (*)(const char*, mode_t)>("mkdir");
  const int result = next(path, mode);
  if (result == 0) faked_calls::record({"mkdir", path, {}});
  return result;
}

extern "C" int fsync(int fd) {
  static const auto next = faked_calls::next_definition<int (*)(int)>("fsync");
  if (faked_calls::recording.load())
    faked_calls::record({"fsync", faked_calls::path_of_descriptor(fd), {}});
  return next(fd);
}

extern "C" int rename(const char* from, const char* to) noexcept {
  static const auto next =
      faked_calls::next_definition<int (*)(const char*, const char*)>("rename");
  const int result = next(from, to);
  if (result == 0) faked_calls::record({"rename", from, to});
  return result;
}

namespace tolvaric::fmod {
namespace {

namespace fs = std::filesystem;
using namespace apply_testing;
using system_calls_testing::CallRecorder;
using system_calls_testing::FailingCalls;
using system_calls_testing::SystemCall;

class DirectApplyFileSystems : public GeneratedPairSuite<11> {
 protected:
  static std::expected<ApplyResult, std::string> direct_apply(const fs::path& target) {
    ApplyRequest request;
    request.applyMode = ApplyMode::Direct;
    request.targetProjectPath = target.string();
    request.donorProjectPath = donor_.string();
    request.scope = "aggressive";
    JobCancellation job;
    return apply_migration(request, nullptr, {}, job);
  }

  // The project without the backups and the manifests (their names carry the apply's stamp).
  static std::map<std::string, std::string> project_files(const fs::path& root) {
    auto files = tree_snapshot(root);
    std::erase_if(files, [](const auto& entry) {
      return entry.first.starts_with(BACKUP_FOLDER_NAME) ||
             entry.first.starts_with("kwelb-fmod-migration-manifest-");
    });
    return files;
  }
};

// Without hard links the backups are copies, and without permission bits a copy keeps the data
// and the time: the apply goes on and ends as it does on ext4, every backup holding the file's
// old bytes and time. Any other error of those calls still stops the apply, and the project is
// put back.
TEST_F(DirectApplyFileSystems, WithoutHardLinksOrPermissionsBackupsAreCopiesThatKeepTheTimes) {
  const fs::path reference = fresh_target("reference");
  const auto whole = direct_apply(reference);
  ASSERT_TRUE(whole.has_value()) << whole.error();
  const auto expected = project_files(reference);

  struct Case {
    const char* name;
    int link_error;
    int fchmod_error;
    bool goes_on;
  };
  const std::vector<Case> cases = {
      {"FAT through FUSE", EPERM, ENOSYS, true},
      {"backups on another file system, no permission bits", EXDEV, EPERM, true},
      {"too many names, permissions not supported", EMLINK, ENOTSUP, true},
      {"no links, permissions not supported the other way", ENOTSUP, EOPNOTSUPP, true},
      {"a real failure of fchmod", EPERM, EIO, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path target = fresh_target(c.name);
    const auto before = tree_snapshot(target);
    std::map<std::string, fs::file_time_type> times;
    for (const auto& [path, bytes] : before) {
      if (!path.ends_with("/")) times[path] = fs::last_write_time(target / path);
    }
    std::expected<ApplyResult, std::string> result;
    {
      FailingCalls failing(c.link_error, c.fchmod_error);
      result = direct_apply(target);
    }
    if (!c.goes_on) {
      ASSERT_FALSE(result.has_value());
      EXPECT_THAT(result.error(), ::testing::HasSubstr("Input/output error"));
      EXPECT_THAT(result.error(), ::testing::EndsWith(std::string(PROJECT_RESTORED_NOTE)));
      EXPECT_EQ(project_files(target), project_files(target_));
      continue;
    }
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(project_files(target), expected);
    const Json manifest = Json::parse(read_file(result->manifestPath));
    std::size_t backups = 0;
    for (const Json& record : manifest["copiedFiles"]) {
      if (!record.contains("backupRelativePath")) continue;
      const std::string path = record["backupRelativePath"].get<std::string>();
      const fs::path backup = path_from_text(*result->backupRootPath) / path;
      EXPECT_EQ(read_file(backup), before.at(path)) << path;
      EXPECT_EQ(fs::last_write_time(backup), times.at(path)) << path;
      EXPECT_EQ(fs::hard_link_count(backup), 1u) << path;
      ++backups;
    }
    EXPECT_GT(backups, 0u);
  }
}

// A first direct apply makes the backups folder and its stamped folder. Each new folder's name
// is flushed in its parent before the first file of the project is replaced: on a file system
// without a journal a power cut could otherwise keep the replaced files and lose the backups
// and the undo record with their folders.
TEST_F(DirectApplyFileSystems, NewBackupFoldersReachTheDiskBeforeTheFirstReplacement) {
  const fs::path target = fresh_target("durable folders");
  std::vector<SystemCall> calls;
  std::expected<ApplyResult, std::string> result;
  {
    CallRecorder recorder;
    result = direct_apply(target);
    calls = recorder.calls();
  }
  ASSERT_TRUE(result.has_value()) << result.error();
  const fs::path backups = target / BACKUP_FOLDER_NAME;
  const fs::path stamped = path_from_text(*result->backupRootPath);
  ASSERT_EQ(stamped.parent_path(), backups);

  // The first rename onto a file of the project outside the backups.
  const auto first_replacement = std::ranges::find_if(calls, [&](const SystemCall& call) {
    return call.kind == "rename" && path_starts_with(fs::path(call.to), target) &&
           !path_starts_with(fs::path(call.to), backups);
  });
  ASSERT_NE(first_replacement, calls.end());
  for (const fs::path& folder : {backups, stamped}) {
    SCOPED_TRACE(folder.string());
    const auto made = std::ranges::find_if(calls, [&](const SystemCall& call) {
      return call.kind == "mkdir" && fs::path(call.path) == folder;
    });
    ASSERT_NE(made, calls.end());
    ASSERT_LT(made, first_replacement);
    const auto synced = std::find_if(made, calls.end(), [&](const SystemCall& call) {
      return call.kind == "fsync" && fs::path(call.path) == folder.parent_path();
    });
    EXPECT_LT(synced, first_replacement) << "the parent of the new folder was not flushed first";
  }
}

}  // namespace
}  // namespace tolvaric::fmod
