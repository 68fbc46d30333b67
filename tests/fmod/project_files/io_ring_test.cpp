#include "fmod/project_files/io_ring.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "common/test_support.h"

namespace tolvaric::fmod {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_file;

// What the same open and reads (from the start, where a new descriptor stands) give as plain
// system calls.
NameReadResult plain_read(int dirfd, const NameRead& name, std::string& bytes) {
  NameReadResult result;
  const int fd = ::openat(dirfd, name.name, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    result.openError = errno;
    return result;
  }
  bytes.assign(name.length, '\0');
  const ssize_t got = ::read(fd, bytes.data(), name.length);
  result.bytes = got < 0 ? -errno : got;
  bytes.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
  if (name.toEnd && got >= 0) {
    char more = 0;
    const ssize_t again = ::read(fd, &more, 1);
    result.moreBytes = again < 0 ? -errno : again;
  }
  ::close(fd);
  return result;
}

class ReadNamesAt : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!io_ring_available()) GTEST_SKIP() << "the kernel gives this process no io_uring";
  }
};

TEST_F(ReadNamesAt, GivesWhatPlainOpensAndReadsGiveAndNeverWaits) {
  TempDir dir;
  write_file(dir / "text", "hello, ring");
  write_file(dir / "empty", "");
  fs::create_directories(dir / "folder");
  fs::create_symlink(dir / "text", dir / "link");
  fs::create_symlink(dir / "nowhere", dir / "dangling");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  const int root = ::open(dir.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(root, 0);

  // A pipe whose writer is still there: what was written so far, and no end yet.
  ASSERT_EQ(::mkfifo((dir / "written").c_str(), 0600), 0);
  const int writer = ::open((dir / "written").c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(::write(writer, "abc", 3), 3);

  const NameRead cases[] = {
      {root, "text", 5, false},
      {root, "text", 11, false},
      {root, "text", 12, false},
      {root, "empty", 1, false},
      {root, "folder", 4, false},
      {root, "link", 12, false},
      {root, "dangling", 4, false},
      {root, "missing", 4, false},
      {root, "text/below", 4, false},
      {root, "fifo", 4, false},
      {root, "folder/../text", 12, false},
      {root, "text", 12, true},
      {root, "text", 5, true},
      {root, "empty", 1, true},
      {root, "fifo", 4, true},
      {root, "written", 8, true},
      {root, "missing", 4, true},
  };
  const auto results = read_names_at(cases);
  ASSERT_TRUE(results.has_value());
  ASSERT_EQ(results->size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name + std::string(" ") + std::to_string(cases[i].length) +
                 (cases[i].toEnd ? " to the end" : ""));
    const NameReadResult& ring = (*results)[i];
    if (std::string(cases[i].name) == "written") {
      // Never waits for the writer: the bytes there and no end, or a refusal.
      if (ring.bytes >= 0) {
        EXPECT_EQ(ring.data, "abc");
        EXPECT_EQ(ring.moreBytes, -EAGAIN);
      }
      continue;
    }
    std::string bytes;
    const NameReadResult plain = plain_read(root, cases[i], bytes);
    EXPECT_EQ(ring.openError, plain.openError);
    if (ring.bytes < 0 || ring.moreBytes < 0) {
      // A read the ring would have had to wait for, or cannot make without waiting (a folder, a
      // pipe): refused, never answered otherwise than the plain read.
      EXPECT_TRUE(ring.bytes < 0 || ring.bytes == plain.bytes);
      continue;
    }
    EXPECT_EQ(ring.bytes, plain.bytes);
    EXPECT_EQ(ring.data, bytes);
    EXPECT_EQ(ring.moreBytes, plain.moreBytes);
  }
  // The cases above cover what they mean to: a refused link, a missing name, a folder that gives
  // no bytes, the end of a regular file and more to read in it.
  EXPECT_EQ((*results)[5].openError, ELOOP);
  EXPECT_EQ((*results)[7].openError, ENOENT);
  EXPECT_LT((*results)[4].bytes, 0);
  EXPECT_EQ((*results)[1].data, "hello, ring");
  EXPECT_EQ((*results)[11].data, "hello, ring");
  EXPECT_EQ((*results)[11].moreBytes, 0);
  EXPECT_EQ((*results)[12].data, "hello");
  EXPECT_EQ((*results)[12].moreBytes, 1);
  EXPECT_EQ((*results)[13].bytes, 0);
  EXPECT_EQ((*results)[13].moreBytes, 0);
  ::close(writer);
  ::close(root);
}

// Batches after batches on several threads at once: every file's own bytes come back, so no slot,
// buffer or ring position is mixed up between reads, calls or threads.
TEST_F(ReadNamesAt, ManyFullBatchesOnSeveralThreadsEachGetTheirOwnBytes) {
  TempDir dir;
  constexpr int FILES = 300;
  for (int i = 0; i < FILES; ++i)
    write_file(dir / ("f" + std::to_string(i)),
               std::string(static_cast<std::size_t>(i % 97), static_cast<char>('a' + i % 26)) +
                   std::to_string(i));
  const int root = ::open(dir.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(root, 0);
  std::vector<std::string> names;
  for (int i = 0; i < FILES; ++i)
    names.push_back("f" + std::to_string(i));

  std::vector<std::string> failures(4);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 20; ++round) {
        std::vector<NameRead> reads;
        std::vector<int> which;
        for (std::size_t k = 0; k < RING_READS_PER_CALL; ++k) {
          const int i = static_cast<int>((round * 37 + t * 101 + k * 7) % FILES);
          which.push_back(i);
          reads.push_back(NameRead{root, names[i].c_str(), 200});
        }
        const auto results = read_names_at(reads);
        if (!results) {
          failures[t] = "no ring on a worker thread";
          return;
        }
        for (std::size_t k = 0; k < reads.size(); ++k) {
          const int i = which[k];
          const std::string expected =
              std::string(static_cast<std::size_t>(i % 97), static_cast<char>('a' + i % 26)) +
              std::to_string(i);
          if ((*results)[k].data != expected) {
            failures[t] = "file " + names[i] + " read back as " + std::string((*results)[k].data);
            return;
          }
        }
      }
    });
  }
  for (std::thread& thread : threads)
    thread.join();
  for (const std::string& failure : failures)
    EXPECT_EQ(failure, "");
  ::close(root);
}

TEST_F(ReadNamesAt, AnswersNoneForMoreThanOneCallTakesOrWhenSwitchedOff) {
  const std::vector<NameRead> too_many(RING_READS_PER_CALL + 1, NameRead{AT_FDCWD, "/", 1});
  EXPECT_FALSE(read_names_at(too_many).has_value());
  const std::vector<NameRead> too_long(2,
                                       NameRead{AT_FDCWD, "/", RING_READ_BYTES_PER_CALL / 2 + 1});
  EXPECT_FALSE(read_names_at(too_long).has_value());
  const std::vector<NameRead> fits(2, NameRead{AT_FDCWD, "/", RING_READ_BYTES_PER_CALL / 2});
  EXPECT_TRUE(read_names_at(fits).has_value());

  allow_io_rings(false);
  EXPECT_FALSE(io_ring_available());
  EXPECT_FALSE(read_names_at(fits).has_value());
  allow_io_rings(true);
  EXPECT_TRUE(io_ring_available());
}

}  // namespace
}  // namespace tolvaric::fmod
