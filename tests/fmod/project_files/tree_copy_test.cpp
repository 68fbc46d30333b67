#include "fmod/project_files/tree_copy.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "common/test_support.h"
#include "support/message_catalogue.h"

namespace tolvaric::fmod {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Every entry below root (links not followed) with what a faithful copy keeps of it.
struct EntryState {
  char kind;  // 'd' folder, 'f' file, 'l' link
  std::string bytes;
  std::int64_t mtime_ns = 0;
  mode_t mode = 0;
  bool operator==(const EntryState&) const = default;
};

std::map<std::string, EntryState> tree_state(const fs::path& root) {
  std::map<std::string, EntryState> state;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::end(it); ++it) {
    struct stat metadata {};
    EXPECT_EQ(::lstat(it->path().c_str(), &metadata), 0);
    EntryState entry;
    if (S_ISLNK(metadata.st_mode)) {
      entry.kind = 'l';
    } else if (S_ISDIR(metadata.st_mode)) {
      entry.kind = 'd';
    } else {
      entry.kind = 'f';
      entry.bytes = testing::read_file(it->path());
      entry.mtime_ns = metadata.st_mtim.tv_sec * 1'000'000'000LL + metadata.st_mtim.tv_nsec;
      entry.mode = metadata.st_mode & 0777;
    }
    state[fs::relative(it->path(), root).string()] = std::move(entry);
  }
  return state;
}

struct ProgressLog {
  std::mutex lock;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> calls;
  CopyProgressCallback callback() {
    return [this](std::uint64_t done, std::uint64_t total) {
      std::lock_guard guard(lock);
      calls.emplace_back(done, total);
    };
  }
};

TEST(CopyProjectTree, CopiesBytesTimesAndModesOfEveryFile) {
  TempDir dir;
  const fs::path source = dir / "source";
  testing::write_file(source / "Project.fspro", "<project/>");
  testing::write_file(source / "Metadata" / "Event" / "{e}.xml", "<objects>\r\n</objects>\r\n");
  testing::write_file(source / "Assets" / "sfx" / "boom.wav", std::string(300'000, '\x7F'));
  testing::write_file(source / "Assets" / "empty.wav", "");
  testing::write_file(source / "readonly.txt", "keep me");
  fs::permissions(source / "readonly.txt", fs::perms::owner_read | fs::perms::group_read);
  fs::create_directories(source / "Empty" / "Nested");
  // Times with a sub-second part, one before 1970.
  testing::set_mtime_ms(source / "Project.fspro", 1'600'000'000'123);
  testing::set_mtime_ms(source / "Assets" / "sfx" / "boom.wav", 1'500'000'000'999);
  testing::set_mtime_ms(source / "Assets" / "empty.wav", -86'400'000);

  CancelFlag cancel{false};
  ProgressLog log;
  auto copied = copy_project_tree(source, dir / "copy", cancel, log.callback());
  ASSERT_TRUE(copied.has_value()) << copied.error();
  EXPECT_EQ(tree_state(dir / "copy"), tree_state(source));
  EXPECT_EQ(log.calls, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{0, 5}, {5, 5}}));
}

// The system may give a new file fewer permission bits than asked for: the umask narrows them,
// and so does a default access list of the folder the copy goes into (which then takes the
// umask's place). The copy's files still get the source's bits.
TEST(CopyProjectTree, KeepsTheModesWhereTheSystemNarrowsThemAtCreation) {
  TempDir dir;
  const fs::path source = dir / "source";
  const std::vector<std::pair<std::string, fs::perms>> files = {
      {"Project.fspro", fs::perms(0644)},   {"Metadata/Event/{e}.xml", fs::perms(0666)},
      {"Assets/run.sh", fs::perms(0755)},   {"Assets/locked.wav", fs::perms(0444)},
      {"Assets/mine.wav", fs::perms(0600)},
  };
  for (const auto& [name, perms] : files) {
    testing::write_file(source / name, name);
    fs::permissions(source / name, perms);
  }
  struct Case {
    const char* name;
    mode_t umask;
    bool access_list;
  };
  const std::vector<Case> cases = {
      {"a strict umask", 077, false},
      {"a default access list that leaves the owner reading only", 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path parent = dir / ("out-" + std::to_string(&c - cases.data()));
    fs::create_directory(parent);
    if (c.access_list) {
      // user::r--, group::---, other::--- (the system's binary form of an access list).
      const unsigned char list[] = {2,    0, 0, 0,                           // version
                                    1,    0, 4, 0, 0xff, 0xff, 0xff, 0xff,   // user
                                    4,    0, 0, 0, 0xff, 0xff, 0xff, 0xff,   // group
                                    0x20, 0, 0, 0, 0xff, 0xff, 0xff, 0xff};  // other
      if (::setxattr(parent.c_str(), "system.posix_acl_default", list, sizeof list, 0) != 0) {
        GTEST_SKIP() << "this file system keeps no access lists";
      }
    }
    const mode_t previous = ::umask(c.umask);
    CancelFlag cancel{false};
    const auto copied = copy_project_tree(source, parent / "copy", cancel, {});
    ::umask(previous);
    ASSERT_TRUE(copied.has_value()) << copied.error();
    EXPECT_EQ(tree_state(parent / "copy"), tree_state(source));
  }
}

TEST(CopyProjectTree, ASourceWithoutFilesCopiesItsFolders) {
  TempDir dir;
  fs::create_directories(dir / "source" / "a" / "b");
  fs::create_directories(dir / "source" / "c");
  CancelFlag cancel{false};
  ProgressLog log;
  auto copied = copy_project_tree(dir / "source", dir / "copy", cancel, log.callback());
  ASSERT_TRUE(copied.has_value()) << copied.error();
  EXPECT_EQ(tree_state(dir / "copy"), tree_state(dir / "source"));
  EXPECT_EQ(log.calls, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{0, 0}, {0, 0}}));
}

TEST(CopyProjectTree, ReportsProgressEvery250Files) {
  TempDir dir;
  for (int i = 0; i < 600; ++i) {
    testing::write_file(dir / "source" / ("f" + std::to_string(i)), std::to_string(i));
  }
  CancelFlag cancel{false};
  ProgressLog log;
  auto copied = copy_project_tree(dir / "source", dir / "copy", cancel, log.callback());
  ASSERT_TRUE(copied.has_value()) << copied.error();
  // The middle calls come from workers and may swap places; the first and last never do.
  ASSERT_EQ(log.calls.size(), 4u);
  EXPECT_EQ(log.calls.front(), std::make_pair(std::uint64_t{0}, std::uint64_t{600}));
  EXPECT_EQ(log.calls.back(), std::make_pair(std::uint64_t{600}, std::uint64_t{600}));
  std::vector<std::pair<std::uint64_t, std::uint64_t>> middle(log.calls.begin() + 1,
                                                              log.calls.end() - 1);
  std::sort(middle.begin(), middle.end());
  EXPECT_EQ(middle, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{250, 600}, {500, 600}}));
  EXPECT_EQ(tree_state(dir / "copy"), tree_state(dir / "source"));
}

TEST(CopyProjectTree, RefusesAnExistingDestinationOrAMissingParent) {
  TempDir dir;
  testing::write_file(dir / "source" / "a.xml", "a");
  fs::create_directory(dir / "existing");
  testing::write_file(dir / "file", "");
  struct Case {
    fs::path destination;
    std::string error;
  };
  const Case cases[] = {
      {dir / "existing", (dir / "existing").string() + ": File exists"},
      {dir / "file", (dir / "file").string() + ": File exists"},
      {dir / "missing" / "copy",
       (dir / "missing" / "copy").string() + ": No such file or directory"},
  };
  for (const auto& c : cases) {
    CancelFlag cancel{false};
    ProgressLog log;
    auto copied = copy_project_tree(dir / "source", c.destination, cancel, log.callback());
    ASSERT_FALSE(copied.has_value()) << c.destination;
    EXPECT_EQ(copied.error(), c.error);
    EXPECT_TRUE(log.calls.empty());
  }
  EXPECT_TRUE(fs::is_empty(dir / "existing"));
  EXPECT_FALSE(fs::exists(dir / "missing"));
}

TEST(CopyProjectTree, AnUnreadableSourceCreatesNothing) {
  TempDir dir;
  CancelFlag cancel{false};
  auto copied = copy_project_tree(dir / "missing", dir / "copy", cancel, {});
  ASSERT_FALSE(copied.has_value());
  EXPECT_EQ(copied.error(), (dir / "missing").string() + ": No such file or directory");
  EXPECT_FALSE(fs::exists(dir / "copy"));
}

TEST(CopyProjectTree, LinksAreNeitherCopiedNorFollowed) {
  TempDir dir;
  const fs::path source = dir / "source";
  testing::write_file(source / "Assets" / "real.wav", "real");
  testing::write_file(dir / "outside" / "big.wav", "outside");
  fs::create_directory_symlink(dir / "outside", source / "Assets" / "linked_folder");
  fs::create_symlink(source / "Assets" / "real.wav", source / "Assets" / "linked_file.wav");
  fs::create_symlink(dir / "nowhere", source / "dangling");
  ASSERT_EQ(::mkfifo((source / "pipe").c_str(), 0600), 0);

  CancelFlag cancel{false};
  auto copied = copy_project_tree(source, dir / "copy", cancel, {});
  ASSERT_TRUE(copied.has_value()) << copied.error();
  const auto state = tree_state(dir / "copy");
  std::vector<std::string> names;
  for (const auto& [name, entry] : state)
    names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"Assets", "Assets/real.wav"}));
}

TEST(WalkCopyTree, FoldersInPreOrderFilesInListingOrder) {
  TempDir dir;
  testing::write_file(dir / "b" / "y.txt", "");
  testing::write_file(dir / "b" / "c" / "z.txt", "");
  testing::write_file(dir / "A.txt", "");
  testing::write_file(dir / "d.txt", "");
  fs::create_directories(dir / "a");
  std::vector<fs::path> folders;
  std::vector<fs::path> files;
  auto walked = walk_copy_tree(dir.path(), fs::path(), folders, files);
  ASSERT_TRUE(walked.has_value()) << walked.error();
  EXPECT_EQ(folders, (std::vector<fs::path>{"a", "b", "b/c"}));
  EXPECT_EQ(files, (std::vector<fs::path>{"A.txt", "b/c/z.txt", "b/y.txt", "d.txt"}));
}

TEST(CopyProjectTree, CancelStopsTheCopyAndKeepsWhatWasCopied) {
  TempDir dir;
  for (int i = 0; i < 2000; ++i) {
    testing::write_file(dir / "source" / ("f" + std::to_string(i)), std::string(100, 'x'));
  }
  CancelFlag cancel{false};
  std::atomic<std::uint64_t> calls{0};
  auto copied = copy_project_tree(dir / "source", dir / "copy", cancel,
                                  [&](std::uint64_t done, std::uint64_t) {
                                    ++calls;
                                    if (done >= 250) cancel = true;
                                  });
  ASSERT_FALSE(copied.has_value());
  EXPECT_EQ(copied.error(), "FMOD_CANCELLED");
  std::size_t kept = 0;
  for (const auto& entry : fs::directory_iterator(dir / "copy")) {
    EXPECT_EQ(testing::read_file(entry.path()), std::string(100, 'x')) << entry.path();
    ++kept;
  }
  EXPECT_GE(kept, 250u);
  EXPECT_LT(kept, 2000u);
  EXPECT_LT(calls.load(), 8u) << "no final (total, total) call after a cancel";
}

TEST(CopyProjectTree, ACancelBeforeTheCopyCopiesNoFile) {
  TempDir dir;
  testing::write_file(dir / "source" / "Metadata" / "a.xml", "a");
  CancelFlag cancel{true};
  auto copied = copy_project_tree(dir / "source", dir / "copy", cancel, {});
  ASSERT_FALSE(copied.has_value());
  EXPECT_EQ(copied.error(), "FMOD_CANCELLED");
  EXPECT_TRUE(fs::is_directory(dir / "copy" / "Metadata"));
  EXPECT_TRUE(fs::is_empty(dir / "copy" / "Metadata"));
}

TEST(CopyProjectTree, TheCallersStopEndsTheCopyLikeACancelWithoutCancellingTheJob) {
  TempDir dir;
  for (int i = 0; i < 2000; ++i)
    testing::write_file(dir / "source" / ("f" + std::to_string(i)), "x");
  CancelFlag cancel{false};
  CancelFlag stop{false};
  TreeCopyOptions options;
  options.stop = &stop;
  auto copied = copy_project_tree(
      dir / "source", dir / "copy", cancel,
      [&](std::uint64_t done, std::uint64_t) {
        if (done >= 250) stop = true;
      },
      options);
  ASSERT_FALSE(copied.has_value());
  EXPECT_EQ(copied.error(), "FMOD_CANCELLED");
  EXPECT_FALSE(cancel.load());
  const auto kept = std::distance(fs::directory_iterator(dir / "copy"), fs::directory_iterator());
  EXPECT_GE(kept, 250);
  EXPECT_LT(kept, 2000);
}

TEST(CopyProjectTree, TheFirstProblemInFileOrderIsTheOneReturned) {
  // Workers take the files folder by folder in turn, so b/1 is tried before a/2; the message is
  // still the one of the earlier file in the listing.
  TempDir dir;
  for (const char* name : {"a/1", "a/2", "b/1"})
    testing::write_file(dir / "source" / name, name);
  CancelFlag cancel{false};
  auto copied = copy_project_tree(dir / "source", dir / "copy", cancel,
                                  [&](std::uint64_t done, std::uint64_t) {
                                    // Before the first file is copied, two sources vanish.
                                    if (done != 0) return;
                                    fs::remove(dir / "source" / "a/2");
                                    fs::remove(dir / "source" / "b/1");
                                  });
  ASSERT_FALSE(copied.has_value());
  EXPECT_THAT(copied.error(), ::testing::StartsWith((dir / "source" / "a/2").string() + ": "));
  EXPECT_EQ(testing::read_file(dir / "copy" / "a/1"), "a/1");
}

// A source entry that is no longer a file the copy may read when its turn comes is named by the
// source's path; a name the copy finds taken is named by the copy's path.
TEST(CopyProjectTree, ASourceChangedAfterTheListingOrATakenNameIsNamed) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& source, const fs::path& copy)> change;
    bool names_source;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"a FIFO",
       [](const fs::path& source, const fs::path&) {
         fs::remove(source / "Assets/a.wav");
         ASSERT_EQ(::mkfifo((source / "Assets/a.wav").c_str(), 0600), 0);
       },
       true, ": Invalid argument"},
      {"a folder",
       [](const fs::path& source, const fs::path&) {
         fs::remove(source / "Assets/a.wav");
         fs::create_directory(source / "Assets/a.wav");
       },
       true, ": Invalid argument"},
      {"a link",
       [](const fs::path& source, const fs::path&) {
         fs::remove(source / "Assets/a.wav");
         fs::create_symlink(source / "Project.fspro", source / "Assets/a.wav");
       },
       true, ": Too many levels of symbolic links"},
      {"a name the copy finds taken",
       [](const fs::path&, const fs::path& copy) {
         testing::write_file(copy / "Assets/a.wav", "already there");
       },
       false, messages::FILE_EXISTS_SUFFIX},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path source = dir / "source";
    testing::write_file(source / "Project.fspro", "<project/>");
    testing::write_file(source / "Assets/a.wav", "a");
    CancelFlag cancel{false};
    const auto copied =
        copy_project_tree(source, dir / "copy", cancel, [&](std::uint64_t done, std::uint64_t) {
          // Once the folders are made and before the first file is copied.
          if (done == 0) c.change(source, dir / "copy");
        });
    ASSERT_FALSE(copied.has_value());
    const fs::path named = c.names_source ? source / "Assets/a.wav" : dir / "copy/Assets/a.wav";
    EXPECT_EQ(copied.error(), named.string() + c.error);
    EXPECT_EQ(testing::read_file(dir / "copy/Project.fspro"), "<project/>");
    if (c.names_source) {
      EXPECT_FALSE(fs::exists(dir / "copy/Assets/a.wav"));
    }
  }
}

TEST(CopyProjectTree, WhatCannotBeReadIsNamedByItsPath) {
  // Folders, entries and files of the source the copy cannot read; each message names the one
  // that failed, never only the system's text.
  struct Case {
    const char* name;
    const char* locked;  // made unreadable, relative to the source
    bool folder_lost;    // whether the copy folder is never made (the listing fails first)
  };
  const std::vector<Case> cases = {
      {"a folder below the root", "Metadata/Event", true},
      {"the root itself", "", true},
      {"a file", "Assets/a.wav", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path source = dir / "source";
    testing::write_file(source / "Metadata/Event/{e}.xml", "e");
    testing::write_file(source / "Assets/a.wav", "a");
    const fs::path locked = std::string(c.locked).empty() ? source : source / c.locked;
    testing::UnreadableFile unreadable(locked);
    if (!unreadable.locked()) GTEST_SKIP() << "the system lets this user read every file";
    CancelFlag cancel{false};
    const auto copied = copy_project_tree(source, dir / "copy", cancel, {});
    ASSERT_FALSE(copied.has_value());
    EXPECT_EQ(copied.error(), locked.string() + ": Permission denied");
    EXPECT_EQ(fs::exists(dir / "copy"), !c.folder_lost);
  }
}

TEST(CopyProjectTree, APartitionRootsLostAndFoundStaysOut) {
  TempDir dir;
  const fs::path source = dir / "source";
  testing::write_file(source / "Metadata/Event/{e}.xml", "e");
  testing::write_file(source / "lost+found/#123", "what a repair found");
  testing::write_file(source / "Assets/lost+found/kept.wav", "a folder of the project");
  // Only the system's owner may read it on a real partition.
  testing::UnreadableFile unreadable(source / "lost+found");
  for (const bool root : {true, false}) {
    SCOPED_TRACE(root ? "a partition root" : "a plain folder");
    CancelFlag cancel{false};
    TreeCopyOptions options;
    options.partition_root = [&](const fs::path& folder) { return root && folder == source; };
    fs::remove_all(dir / "copy");
    const auto copied = copy_project_tree(source, dir / "copy", cancel, {}, options);
    if (root) {
      ASSERT_TRUE(copied.has_value()) << copied.error();
      EXPECT_FALSE(fs::exists(dir / "copy" / "lost+found"));
      EXPECT_EQ(testing::read_file(dir / "copy/Assets/lost+found/kept.wav"),
                "a folder of the project");
    } else if (unreadable.locked()) {
      ASSERT_FALSE(copied.has_value());
      EXPECT_EQ(copied.error(), (source / "lost+found").string() + ": Permission denied");
    } else {
      ASSERT_TRUE(copied.has_value()) << copied.error();
      EXPECT_TRUE(fs::exists(dir / "copy/lost+found/#123"));
    }
  }
}

TEST(CopyProjectTree, PartitionRoots) {
  TempDir dir;
  EXPECT_TRUE(is_partition_root("/"));
  EXPECT_TRUE(is_partition_root("/proc"));
  EXPECT_FALSE(is_partition_root(dir.path()));
  EXPECT_FALSE(is_partition_root(dir / "missing"));
}

TEST(CopyProjectTree, TheCallerLeavesEntriesOutAndSeesTheFolderBeforeAnythingGoesIn) {
  TempDir dir;
  const fs::path source = dir / "source";
  testing::write_file(source / "Metadata/Event/{e}.xml", "e");
  testing::write_file(source / "Metadata/Event/.{e}.xml.tmp", "left out");
  testing::write_file(source / "skip/inside.txt", "left out with its folder");
  CancelFlag cancel{false};
  TreeCopyOptions options;
  std::vector<std::string> seen_inside;
  options.created = [&](const fs::path& destination) -> std::expected<void, std::string> {
    for (const auto& entry : fs::directory_iterator(destination))
      seen_inside.push_back(entry.path().filename().string());
    testing::write_file(destination / ".mark", "mine");
    return {};
  };
  options.leave_out = [](const fs::path& relative, const DirectoryEntry&) {
    return relative == "skip" || relative.filename().string().ends_with(".tmp");
  };
  const auto copied = copy_project_tree(source, dir / "copy", cancel, {}, options);
  ASSERT_TRUE(copied.has_value()) << copied.error();
  EXPECT_TRUE(seen_inside.empty());
  std::vector<std::string> names;
  for (const auto& [name, entry] : tree_state(dir / "copy"))
    names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{".mark", "Metadata", "Metadata/Event",
                                             "Metadata/Event/{e}.xml"}));

  // A failure of the caller's step ends the copy with its message, before any file.
  options.created = [](const fs::path&) -> std::expected<void, std::string> {
    return std::unexpected(std::string("no mark"));
  };
  const auto refused = copy_project_tree(source, dir / "copy2", cancel, {}, options);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "no mark");
  EXPECT_TRUE(fs::is_empty(dir / "copy2"));
}

}  // namespace
}  // namespace tolvaric::fmod
