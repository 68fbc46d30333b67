#include "fmod/project_files/file_copy.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "common/test_support.h"
#include "fmod/project_files/tree_copy.h"

// The in-kernel copies of the file code, made to answer as a file system or a kernel that cannot
// do them does (another file system, an old kernel, a FUSE file system). The test program's own
// definitions take the place of the C library's for the whole program and pass every call on to
// it while no refusal is asked for.
namespace tolvaric::fmod::kernel_copy_testing {
namespace {

// 0: the call reaches the system.
std::atomic<int> copy_file_range_error{0};
std::atomic<int> sendfile_error{0};
// Bytes copy_file_range copies before it fails with copy_file_range_error (0: it fails at once).
std::atomic<long> copy_file_range_bytes_first{0};

template <class Function>
Function next_kernel_copy(const char* name) {
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

// Until the guard ends, the two calls fail as asked.
class RefusedKernelCopies {
 public:
  RefusedKernelCopies(int copy_range, int send, long bytes_first) {
    copy_file_range_bytes_first = bytes_first;
    copy_file_range_error = copy_range;
    sendfile_error = send;
  }
  ~RefusedKernelCopies() {
    copy_file_range_error = 0;
    sendfile_error = 0;
    copy_file_range_bytes_first = 0;
  }
  RefusedKernelCopies(const RefusedKernelCopies&) = delete;
  RefusedKernelCopies& operator=(const RefusedKernelCopies&) = delete;
};

}  // namespace
}  // namespace tolvaric::fmod::kernel_copy_testing

namespace refused_copies = tolvaric::fmod::kernel_copy_testing;

extern "C" ssize_t copy_file_range(int in, off64_t* in_offset, int out, off64_t* out_offset,
                                   std::size_t length, unsigned int flags) {
  static const auto next = refused_copies::next_kernel_copy<ssize_t (*)(
      int, off64_t*, int, off64_t*, std::size_t, unsigned int)>("copy_file_range");
  if (const int error = refused_copies::copy_file_range_error.load(); error != 0) {
    const long first = refused_copies::copy_file_range_bytes_first.exchange(0);
    if (first > 0)
      return next(in, in_offset, out, out_offset, static_cast<std::size_t>(first), flags);
    errno = error;
    return -1;
  }
  return next(in, in_offset, out, out_offset, length, flags);
}

extern "C" ssize_t sendfile(int out, int in, off_t* offset, std::size_t count) noexcept {
  if (const int error = refused_copies::sendfile_error.load(); error != 0) {
    errno = error;
    return -1;
  }
  static const auto next =
      refused_copies::next_kernel_copy<ssize_t (*)(int, int, off_t*, std::size_t)>("sendfile");
  return next(out, in, offset, count);
}

namespace tolvaric::fmod {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

TEST(CopyFileKeepingTimes, CopiesDataModeAndTimes) {
  TempDir dir;
  const std::string bytes(1 << 20, 'q');
  testing::write_file(dir / "source.wav", bytes);
  fs::permissions(dir / "source.wav", fs::perms::owner_read | fs::perms::owner_exec);
  testing::set_mtime_ms(dir / "source.wav", 1'234'567'890'123);
  auto copied = copy_file_keeping_times(dir / "source.wav", dir / "target.wav");
  ASSERT_TRUE(copied.has_value()) << copied.error();
  EXPECT_EQ(testing::read_file(dir / "target.wav"), bytes);
  struct stat source {};
  struct stat target {};
  ASSERT_EQ(::stat((dir / "source.wav").c_str(), &source), 0);
  ASSERT_EQ(::stat((dir / "target.wav").c_str(), &target), 0);
  EXPECT_EQ(target.st_mode & 0777, 0500u);
  EXPECT_EQ(target.st_mtim.tv_sec, source.st_mtim.tv_sec);
  EXPECT_EQ(target.st_mtim.tv_nsec, source.st_mtim.tv_nsec);
}

TEST(CopyFileKeepingTimes, FailsWithoutTouchingAnythingElse) {
  TempDir dir;
  testing::write_file(dir / "source.xml", "new");
  testing::write_file(dir / "existing.xml", "old");
  fs::create_symlink(dir / "source.xml", dir / "link.xml");
  fs::create_directory(dir / "folder");
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  struct Case {
    fs::path source;
    fs::path target;
    std::string error;
  };
  const Case cases[] = {
      {dir / "source.xml", dir / "existing.xml", "File exists"},
      {dir / "missing.xml", dir / "t1.xml", "No such file or directory"},
      {dir / "link.xml", dir / "t2.xml", "Too many levels of symbolic links"},
      {dir / "pipe", dir / "t3.xml", "Invalid argument"},
      {dir / "folder", dir / "t4.xml", "Invalid argument"},
      {dir / "source.xml", dir / "no-folder" / "t5.xml", "No such file or directory"},
  };
  for (const auto& c : cases) {
    auto copied = copy_file_keeping_times(c.source, c.target);
    ASSERT_FALSE(copied.has_value()) << c.source;
    EXPECT_EQ(copied.error(), c.error) << c.source;
    if (c.target != dir / "existing.xml") {
      EXPECT_FALSE(fs::exists(c.target)) << c.target;
    }
  }
  EXPECT_EQ(testing::read_file(dir / "existing.xml"), "old");
}

// Where the kernel refuses to copy the data itself (another file system, an old kernel), the
// copy falls back to a plainer way and the result is the same; an error that is no refusal, or a
// refusal after part of the data was copied, fails the copy and leaves no target behind. Each
// of the engine's copies: one file, one file for a tree, a whole tree.
TEST(CopyFileKeepingTimes, WhereTheKernelRefusesTheCopyAPlainerOneGivesTheSameFile) {
  struct Case {
    const char* name;
    int copy_file_range_error;
    int sendfile_error;
    long bytes_first;
    const char* error;  // empty: the copy succeeds
  };
  const std::vector<Case> cases = {
      {"another file system", EXDEV, 0, 0, ""},
      {"no in-kernel copy at all", ENOSYS, EINVAL, 0, ""},
      {"neither call supported", EOPNOTSUPP, ENOSYS, 0, ""},
      {"a refusal after part of the data", EXDEV, 0, 4096, "Invalid cross-device link"},
      {"a read error is no refusal", EIO, 0, 0, "Input/output error"},
      {"a failed send is no refusal", EXDEV, EIO, 0, "Input/output error"},
  };
  // More than the plain copy's buffer, and not a multiple of it.
  std::string bytes(300'007, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<char>(i * 7 + i / 251);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path source = dir / "source";
    testing::write_file(source / "Assets" / "a.wav", bytes);
    // An empty file beside it, except where the one call that copies part of the data must go
    // to the large file.
    if (c.bytes_first == 0) testing::write_file(source / "Assets" / "empty.wav", "");
    fs::permissions(source / "Assets" / "a.wav", fs::perms::owner_read | fs::perms::group_read);
    testing::set_mtime_ms(source / "Assets" / "a.wav", 1'500'000'000'321);
    const struct stat expected = [&] {
      struct stat metadata {};
      EXPECT_EQ(::stat((source / "Assets" / "a.wav").c_str(), &metadata), 0);
      return metadata;
    }();
    const auto check_copy = [&](const fs::path& copy) {
      EXPECT_EQ(testing::read_file(copy), bytes);
      struct stat metadata {};
      ASSERT_EQ(::stat(copy.c_str(), &metadata), 0);
      EXPECT_EQ(metadata.st_mode & 07777, expected.st_mode & 07777);
      EXPECT_EQ(metadata.st_mtim.tv_sec, expected.st_mtim.tv_sec);
      EXPECT_EQ(metadata.st_mtim.tv_nsec, expected.st_mtim.tv_nsec);
    };

    std::expected<void, std::string> one;
    std::expected<void, FileCopyError> for_tree;
    std::expected<void, std::string> tree;
    {
      kernel_copy_testing::RefusedKernelCopies refused(c.copy_file_range_error, c.sendfile_error,
                                                       c.bytes_first);
      one = copy_file_keeping_times(source / "Assets" / "a.wav", dir / "one.wav");
    }
    {
      kernel_copy_testing::RefusedKernelCopies refused(c.copy_file_range_error, c.sendfile_error,
                                                       c.bytes_first);
      for_tree = copy_file_with_times((source / "Assets" / "a.wav").c_str(),
                                      (dir / "for-tree.wav").c_str());
    }
    {
      kernel_copy_testing::RefusedKernelCopies refused(c.copy_file_range_error, c.sendfile_error,
                                                       c.bytes_first);
      CancelFlag cancel{false};
      tree = copy_project_tree(source, dir / "tree", cancel, {});
    }
    if (std::string(c.error).empty()) {
      ASSERT_TRUE(one.has_value()) << one.error();
      ASSERT_TRUE(for_tree.has_value()) << for_tree.error().number;
      ASSERT_TRUE(tree.has_value()) << tree.error();
      check_copy(dir / "one.wav");
      check_copy(dir / "for-tree.wav");
      check_copy(dir / "tree" / "Assets" / "a.wav");
      EXPECT_TRUE(fs::is_regular_file(dir / "tree" / "Assets" / "empty.wav"));
      continue;
    }
    ASSERT_FALSE(one.has_value());
    EXPECT_EQ(one.error(), c.error);
    ASSERT_FALSE(for_tree.has_value());
    EXPECT_EQ(for_tree.error().number, c.copy_file_range_error == EIO || c.sendfile_error == EIO
                                           ? EIO
                                           : c.copy_file_range_error);
    ASSERT_FALSE(tree.has_value());
    // The source can still be opened: the message names the copy.
    EXPECT_EQ(tree.error(), (dir / "tree" / "Assets" / "a.wav").string() + ": " + c.error);
    EXPECT_FALSE(fs::exists(dir / "one.wav"));
    EXPECT_FALSE(fs::exists(dir / "for-tree.wav"));
    EXPECT_FALSE(fs::exists(dir / "tree" / "Assets" / "a.wav"));
  }
}

}  // namespace
}  // namespace tolvaric::fmod
