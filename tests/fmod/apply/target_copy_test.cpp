#include "fmod/apply/target_copy.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <thread>
#include <utility>

#include "apply_fixture.h"
#include "fmod/apply/output_folders.h"

namespace tolvaric::fmod {
namespace {

namespace fs = std::filesystem;
using namespace apply_testing;

constexpr const char* STAMP = "2025-03-07T14-05-09-123Z";

// A source of 600 files: two progress steps between the first and the last call.
fs::path source_of_600_files(const fs::path& dir) {
  for (int i = 0; i < 600; ++i)
    write_file(dir / "source" / "Assets" / ("f" + std::to_string(i) + ".wav"), std::to_string(i));
  return dir / "source";
}

fs::path stamped_copy_folder(const fs::path& dir) {
  return dir / "out" / (std::string(MIGRATION_OUTPUT_PREFIX) + STAMP);
}

const std::string MARKER(PARTIAL_COPY_MARKER_NAME);

using CopyCalls = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

TEST(TargetCopy, TheCopyKeepsItsWorkingNameAndMarkerUntilItIsPublished) {
  TempDir dir;
  const fs::path source = source_of_600_files(dir.path());
  fs::create_directories(dir / "out");
  CancelFlag cancel{false};
  TargetCopy copy(source, dir / "out", cancel);
  const fs::path working = copy.working_folder();
  EXPECT_EQ(working.parent_path(), dir / "out");
  EXPECT_TRUE(is_migration_output_folder(working.filename()));
  EXPECT_EQ(working.filename().string().size(),
            stamped_copy_folder(dir.path()).filename().string().size());
  // Let the copy run ahead of its stage: nothing reaches anyone until finish.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!fs::exists(working / "Assets" / "f599.wav") && std::chrono::steady_clock::now() < give_up)
    std::this_thread::yield();
  CopyCalls calls;
  const std::thread::id waiting = std::this_thread::get_id();
  const auto copied = copy.finish([&](std::uint64_t done, std::uint64_t total) {
    EXPECT_EQ(std::this_thread::get_id(), waiting);
    calls.emplace_back(done, total);
  });
  ASSERT_TRUE(copied.has_value()) << copied.error();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.front(), std::make_pair(std::uint64_t{0}, std::uint64_t{600}));
  EXPECT_EQ(calls.back(), std::make_pair(std::uint64_t{600}, std::uint64_t{600}));
  std::vector<std::uint64_t> middle;
  for (std::size_t i = 1; i + 1 < calls.size(); ++i)
    middle.push_back(calls[i].first);
  std::sort(middle.begin(), middle.end());
  EXPECT_EQ(middle, (std::vector<std::uint64_t>{250, 500}));

  // Finished is not yet whole (the apply writes into it): no stamped name, the marker inside.
  EXPECT_FALSE(fs::exists(stamped_copy_folder(dir.path())));
  EXPECT_EQ(read_file(working / MARKER), std::string(PARTIAL_COPY_MARKER_TEXT));
  auto with_marker = tree_snapshot(source);
  with_marker[MARKER] = std::string(PARTIAL_COPY_MARKER_TEXT);
  EXPECT_EQ(tree_snapshot(working), with_marker);

  ASSERT_TRUE(copy.publish(stamped_copy_folder(dir.path())).has_value());
  EXPECT_FALSE(fs::exists(working));
  EXPECT_EQ(tree_snapshot(stamped_copy_folder(dir.path())), tree_snapshot(source));
  EXPECT_EQ(copy.folder_left(), stamped_copy_folder(dir.path()));
  // A published copy is the apply's: abandoning it afterwards (the destructor does) keeps it.
  copy.abandon();
  EXPECT_EQ(tree_snapshot(stamped_copy_folder(dir.path())), tree_snapshot(source));
}

TEST(TargetCopy, AbandonStopsTheCopyAndLeavesNothingOfIt) {
  TempDir dir;
  const fs::path source = source_of_600_files(dir.path());
  fs::create_directories(dir / "out");
  CancelFlag cancel{false};
  {
    // Whether it is still copying, done, or finished and never published, an abandoned copy
    // leaves nothing.
    TargetCopy copy(source, dir / "out", cancel);
    copy.abandon();
    EXPECT_TRUE(fs::is_empty(dir / "out"));
    EXPECT_EQ(copy.folder_left(), std::nullopt);
  }
  {
    TargetCopy copy(source, dir / "out", cancel);
    ASSERT_TRUE(copy.finish({}).has_value());
    copy.abandon();
    EXPECT_TRUE(fs::is_empty(dir / "out"));
  }
  {
    // The destructor of a copy nobody waited for (an exception on the way) abandons it too.
    TargetCopy copy(source, dir / "out", cancel);
  }
  EXPECT_TRUE(fs::is_empty(dir / "out"));
  EXPECT_FALSE(cancel.load()) << "stopping the copy is not a cancel of the job";
}

TEST(TargetCopy, ANameTakenMeanwhileIsNeverReplaced) {
  TempDir dir;
  const fs::path source = source_of_600_files(dir.path());
  CancelFlag cancel{false};
  for (const bool empty : {false, true}) {
    SCOPED_TRACE(empty ? "an empty folder" : "the user's folder");
    fs::remove_all(dir / "out");
    fs::create_directories(stamped_copy_folder(dir.path()));
    if (!empty) write_file(stamped_copy_folder(dir.path()) / "mine.txt", "the user's");
    const auto before = tree_snapshot(dir / "out");
    {
      TargetCopy copy(source, dir / "out", cancel);
      ASSERT_TRUE(copy.finish({}).has_value());
      const auto published = copy.publish(stamped_copy_folder(dir.path()));
      ASSERT_FALSE(published.has_value());
      EXPECT_EQ(published.error(), stamped_copy_folder(dir.path()).string() + ": File exists");
      EXPECT_EQ(copy.folder_left(), copy.working_folder());
      copy.abandon();
      EXPECT_EQ(copy.folder_left(), std::nullopt);
    }
    EXPECT_EQ(tree_snapshot(dir / "out"), before);
  }

  // An output folder that is gone: the copy's own message names the working folder it meant.
  TargetCopy copy(source, dir / "gone", cancel);
  const auto copied = copy.finish({});
  ASSERT_FALSE(copied.has_value());
  EXPECT_EQ(copied.error(), copy.working_folder().string() + ": No such file or directory");
  EXPECT_FALSE(fs::exists(dir / "gone"));
}

TEST(TargetCopy, ACancelledCopyStopsWithWhatItCopiedForTheCallerToRemove) {
  TempDir dir;
  const fs::path source = source_of_600_files(dir.path());
  fs::create_directories(dir / "out");
  CancelFlag cancel{true};
  TargetCopy copy(source, dir / "out", cancel);
  const auto copied = copy.finish({});
  ASSERT_FALSE(copied.has_value());
  EXPECT_EQ(copied.error(), "FMOD_CANCELLED");
  EXPECT_TRUE(fs::is_empty(copy.working_folder() / "Assets"));
  copy.abandon();
  EXPECT_TRUE(fs::is_empty(dir / "out"));
}

TEST(TargetCopy, TheProgramsDebrisInTheNewProjectNeverGoesIntoTheCopy) {
  // What a cut-off direct apply leaves in the project: temporary files beside its destinations and
  // its backups folder with a live undo record. Names that only look alike are the user's.
  TempDir dir;
  const fs::path source = dir / "source";
  write_file(source / "Metadata/Event/{e}.xml", "event");
  write_file(source / "Metadata/Event/.{e}.xml.kwelb-tmp-4242-17", "half written");
  write_file(source / ".kwelb-fmod-migration-manifest.json.kwelb-tmp-1-0", "half written");
  write_file(source / "kwelb-fmod-migration-backups/S/kwelb-fmod-migration-undo.json", "{}");
  write_file(source / "kwelb-fmod-migration-backups/S/Metadata/Event/{e}.xml", "old");
  write_file(source / MARKER, "a marker inside the project");
  const std::vector<std::string> kept = {
      "Metadata/Event/{e}.xml.kwelb-tmp-1-2",       // no leading dot
      "Metadata/Event/.{e}.xml.kwelb-tmp-x-2",      // not a number
      "Metadata/Event/.{e}.xml.kwelb-tmp-12",       // no second number
      "Assets/kwelb-fmod-migration-backups/a.wav",  // not at the root
      "kwelb-fmod-migration-backups.txt",
  };
  for (const std::string& name : kept)
    write_file(source / name, "the user's");
  fs::create_directories(dir / "out");
  CancelFlag cancel{false};
  TargetCopy copy(source, dir / "out", cancel);
  ASSERT_TRUE(copy.finish({}).has_value());
  ASSERT_TRUE(copy.publish(stamped_copy_folder(dir.path())).has_value());
  write_file(dir / "expected/Metadata/Event/{e}.xml", "event");
  for (const std::string& name : kept)
    write_file(dir / "expected" / name, "the user's");
  EXPECT_EQ(tree_snapshot(stamped_copy_folder(dir.path())), tree_snapshot(dir / "expected"));
}

TEST(TargetCopy, OnlyTheProgramsOwnAbandonedWorkingFoldersAreRemoved) {
  TempDir dir;
  const fs::path out = dir / "out";
  const std::string text(PARTIAL_COPY_MARKER_TEXT);
  const auto partial = [&](const char* hex) {
    return out / (std::string(MIGRATION_OUTPUT_PREFIX) + "partial-" + hex);
  };
  // Left by a killed run: the marker and a half copy.
  write_file(partial("0123456789abcdef") / MARKER, text);
  write_file(partial("0123456789abcdef") / "Metadata/Event/{e}.xml", "half");
  // The user's folders that only look like one.
  struct Kept {
    const char* name;
    std::function<void(const fs::path&)> make;
  };
  const std::vector<Kept> kept_cases = {
      {"a working name without the marker",
       [&](const fs::path& f) { write_file(f / "mine.txt", "the user's"); }},
      {"a marker that is a link to a real marker",
       [&](const fs::path& f) {
         write_file(dir / "elsewhere" / MARKER, text);
         write_file(f / "mine.txt", "the user's");
         fs::create_symlink(dir / "elsewhere" / MARKER, f / MARKER);
       }},
      {"a marker with other text",
       [&](const fs::path& f) {
         write_file(f / MARKER, text + "more");
         write_file(f / "mine.txt", "the user's");
       }},
      {"a marker that is a folder",
       [&](const fs::path& f) { write_file(f / MARKER / "mine.txt", "the user's"); }},
  };
  const char* hexes[] = {"1111111111111111", "2222222222222222", "3333333333333333",
                         "4444444444444444"};
  for (std::size_t i = 0; i < kept_cases.size(); ++i)
    kept_cases[i].make(partial(hexes[i]));
  // A working name that is a link to a marked folder elsewhere, and marked folders whose names
  // are no working names.
  write_file(dir / "linked" / MARKER, text);
  write_file(dir / "linked" / "mine.txt", "the user's");
  fs::create_directory_symlink(dir / "linked", partial("5555555555555555"));
  for (const char* name : {"kwelb-fmod-migration-partial-0123456789ABCDEF",
                           "kwelb-fmod-migration-partial-0123456789abcde",
                           "kwelb-fmod-migration-2025-03-07T14-05-09-123Z", "my-project"}) {
    write_file(out / name / MARKER, text);
    write_file(out / name / "mine.txt", "the user's");
  }
  // A live run's working folder: its marker is locked.
  write_file(partial("6666666666666666") / MARKER, text);
  const int live = ::open((partial("6666666666666666") / MARKER).c_str(), O_RDONLY);
  ASSERT_GE(live, 0);
  ASSERT_EQ(::flock(live, LOCK_EX), 0);

  auto expected = tree_snapshot(out);
  for (auto it = expected.begin(); it != expected.end();) {
    it = it->first.starts_with(partial("0123456789abcdef").filename().string()) ? expected.erase(it)
                                                                                : std::next(it);
  }
  const auto linked_before = tree_snapshot(dir / "linked");
  const auto elsewhere_before = tree_snapshot(dir / "elsewhere");
  remove_abandoned_partial_copies(out);
  EXPECT_EQ(tree_snapshot(out), expected);
  EXPECT_EQ(tree_snapshot(dir / "linked"), linked_before);
  EXPECT_EQ(tree_snapshot(dir / "elsewhere"), elsewhere_before);
  EXPECT_TRUE(fs::is_symlink(partial("5555555555555555")));

  // Once its run is gone, the live one is left over too.
  ::close(live);
  remove_abandoned_partial_copies(out);
  EXPECT_FALSE(fs::exists(partial("6666666666666666")));
}

TEST(TargetCopy, ARunningCopyIsNeverTakenForALeftOverOne) {
  // Two copies into one output folder side by side: each one's start cleans up, and neither
  // removes the other.
  TempDir dir;
  const fs::path source = source_of_600_files(dir.path());
  fs::create_directories(dir / "out");
  CancelFlag cancel{false};
  TargetCopy first(source, dir / "out", cancel);
  ASSERT_TRUE(first.finish({}).has_value());
  TargetCopy second(source, dir / "out", cancel);
  ASSERT_TRUE(second.finish({}).has_value());
  auto with_marker = tree_snapshot(source);
  with_marker[MARKER] = std::string(PARTIAL_COPY_MARKER_TEXT);
  EXPECT_EQ(tree_snapshot(first.working_folder()), with_marker);
  EXPECT_EQ(tree_snapshot(second.working_folder()), with_marker);
}

}  // namespace
}  // namespace tolvaric::fmod
