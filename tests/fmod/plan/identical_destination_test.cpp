#include "fmod/plan/identical_destination.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "common/test_support.h"
#include "fmod/project_files/io_ring.h"
#include "fmod/project_files/project_paths.h"
#include "fmod/project_files/read_record.h"

namespace tolvaric::fmod {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_file;

// Larger than one comparison block, so the two sides are read in several rounds.
std::string big_text(std::size_t size) {
  std::string text(size, '\0');
  for (std::size_t i = 0; i < size; ++i)
    text[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
  return text;
}

// The operations `rounds` times over, for checks on the pool.
std::vector<const PlanOperation*> repeated(const std::vector<PlanOperation>& operations,
                                           int rounds) {
  std::vector<const PlanOperation*> pointers;
  for (int round = 0; round < rounds; ++round) {
    for (const PlanOperation& operation : operations)
      pointers.push_back(&operation);
  }
  return pointers;
}

// What an analysis records of the file at `path` when it read it whole well after its last change,
// had it read `bytes` (the file's own by default; of the file's size).
FileReadFacts facts_as_read(const fs::path& path, std::optional<std::string> bytes = std::nullopt) {
  struct stat seen {};
  EXPECT_EQ(::stat(path.c_str(), &seen), 0) << path;
  const std::string read = bytes.value_or(testing::read_file(path));
  const std::int64_t changed =
      static_cast<std::int64_t>(seen.st_ctim.tv_sec) * 1'000'000'000 + seen.st_ctim.tv_nsec;
  const auto facts = facts_of_read(seen, read, changed + SETTLED_CHANGE_NS + 1);
  EXPECT_TRUE(facts.has_value()) << path;
  return facts.value_or(FileReadFacts{});
}

// A copy of the file at `relative` onto the same path, both sides of `size` bytes as planned.
PlanOperation metadata_copy(const std::string& relative, std::uint64_t size) {
  PlanOperation operation;
  operation.operationKind = OperationKind::AudiofileMetadata;
  operation.destinationExists = true;
  operation.sourceRelativePath = relative;
  operation.destinationRelativePath = relative;
  operation.sourceSize = size;
  operation.destinationSize = size;
  return operation;
}

// Writes the file again with `bytes` and gives it back the modification time it had.
void rewrite_keeping_time(const fs::path& path, const std::string& bytes) {
  struct stat before {};
  ASSERT_EQ(::stat(path.c_str(), &before), 0);
  write_file(path, bytes);
  const struct timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST(IdenticalDestination, ComparesTheBytesOfACopyWhateverTheirSize) {
  TempDir dir;
  const fs::path donor = dir / "donor";
  const fs::path target = dir / "target";
  const std::string big = big_text(700'001);
  std::string big_last_differs = big;
  big_last_differs.back() = '#';
  std::string big_middle_differs = big;
  big_middle_differs[big.size() / 2] = '#';

  struct Case {
    const char* name;
    std::string source;
    std::optional<std::string> destination;  // none: a folder stands there
    std::optional<bool> expected;            // none: the check fails
  };
  const Case cases[] = {
      {"small equal", "RIFF1234WAVE", "RIFF1234WAVE", true},
      {"empty", "", "", true},
      {"first byte differs", "xIFF1234WAVE", "RIFF1234WAVE", false},
      {"last byte differs", "RIFF1234WAVx", "RIFF1234WAVE", false},
      {"big equal", big, big, true},
      {"big, last byte differs", big, big_last_differs, false},
      {"big, middle differs", big_middle_differs, big, false},
      {"a folder at the destination", "RIFF", std::nullopt, std::nullopt},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = "Assets/" + std::to_string(n++) + ".wav";
    write_file(donor / name, c.source);
    if (c.destination) {
      write_file(target / name, *c.destination);
    } else {
      fs::create_directories(target / name);
    }
    PlanOperation operation;
    operation.destinationExists = true;
    operation.sourceRelativePath = name;
    operation.destinationRelativePath = name;
    operation.sourceSize = c.source.size();
    operation.destinationSize = c.source.size();
    const CancelFlag cancel{false};
    const IdenticalCheckContext context{donor, target, nullptr, nullptr, &cancel};
    const auto result = check_identical_destination(context, operation);
    if (c.expected) {
      ASSERT_TRUE(result.has_value()) << result.error();
      EXPECT_EQ(*result, *c.expected);
    } else {
      ASSERT_FALSE(result.has_value());
      EXPECT_EQ(result.error(), std::string("Is a directory"));
    }
  }
}

TEST(IdenticalDestination, ReadsTheFilesAsTheyAreNowNotAsThePlanSawThem) {
  TempDir dir;
  const fs::path donor = dir / "donor";
  const fs::path target = dir / "target";
  write_file(donor / "Assets/a.wav", "RIFF1234");
  write_file(target / "Assets/a.wav", "RIFF1234");
  write_file(donor / "Assets/grown.wav", "RIFF1234");
  write_file(target / "Assets/grown.wav", "RIFF1234-and-more");
  const CancelFlag cancel{false};
  const IdenticalCheckContext context{donor, target, nullptr, nullptr, &cancel};

  PlanOperation operation;
  operation.destinationExists = true;
  operation.sourceRelativePath = "Assets/grown.wav";
  operation.destinationRelativePath = "Assets/grown.wav";
  operation.sourceSize = 8;
  operation.destinationSize = 8;  // the size when the plan looked; the file grew since
  EXPECT_EQ(check_identical_destination(context, operation), false);

  // Both grew alike past a comparison block, and differ only at their new ends.
  const std::string grown = "RIFF1234" + big_text(600'000);
  write_file(donor / "Assets/both.wav", grown + "a");
  write_file(target / "Assets/both.wav", grown + "b");
  write_file(donor / "Assets/alike.wav", grown);
  write_file(target / "Assets/alike.wav", grown);
  for (const auto& [name, same] :
       {std::pair{"Assets/both.wav", false}, {"Assets/alike.wav", true}}) {
    operation.sourceRelativePath = name;
    operation.destinationRelativePath = name;
    EXPECT_EQ(check_identical_destination(context, operation), same) << name;
  }

  // Sizes that differ in the plan need no reading at all.
  operation.sourceRelativePath = "Assets/a.wav";
  operation.destinationRelativePath = "Assets/a.wav";
  operation.destinationSize = 9;
  EXPECT_EQ(check_identical_destination(context, operation), false);

  operation.destinationSize = 8;
  operation.destinationRelativePath = "Assets/missing.wav";
  const auto missing = check_identical_destination(context, operation);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), "No such file or directory");
}

// Event files are opened the way copies are: the outcome (texts compared, links inside the project
// read through, the first refusal before any file's own failure) is the same for an operation
// checked alone and for one checked on the pool after others have walked its folders.
TEST(IdenticalDestination, EventFilesOpenedLikeCopiesGiveTheSameOutcomes) {
  TempDir dir;
  const fs::path donor = dir / "donor";
  const fs::path target = dir / "target";
  const std::string event = R"(<objects><object class="Event" id="{e}"/></objects>)";
  write_file(donor / "Metadata/Event/same.xml", event);
  write_file(target / "Metadata/Event/same.xml", event);
  write_file(donor / "Metadata/Event/other.xml", event + " ");
  write_file(target / "Metadata/Event/other.xml", event);
  write_file(donor / "Metadata/Event/real.xml", event);
  fs::create_symlink(donor / "Metadata/Event/real.xml", donor / "Metadata/Event/linked.xml");
  write_file(dir / "outside.xml", event);
  fs::create_symlink(dir / "outside.xml", donor / "Metadata/Event/escaping.xml");
  fs::create_directories(target / "Metadata/Event/folder.xml");

  const std::string outside = std::string(PATH_OUTSIDE_PROJECT);
  struct Case {
    const char* source;
    const char* destination;
    std::optional<bool> expected;  // none: the check fails with `error`
    std::string error;
  };
  const Case cases[] = {
      {"Metadata/Event/same.xml", "Metadata/Event/same.xml", true, ""},
      {"Metadata/Event/other.xml", "Metadata/Event/other.xml", false, ""},
      {"Metadata/Event/linked.xml", "Metadata/Event/same.xml", true, ""},
      {"Metadata/Event/escaping.xml", "Metadata/Event/same.xml", std::nullopt,
       outside + "Metadata/Event/escaping.xml"},
      {"Metadata/Event/missing.xml", "Metadata/Event/same.xml", std::nullopt,
       "No such file or directory"},
      {"Metadata/Event/same.xml", "Metadata/Event/missing.xml", std::nullopt,
       "No such file or directory"},
      {"Metadata/Event/missing.xml", "../elsewhere.xml", std::nullopt,
       outside + "../elsewhere.xml"},
      {"Metadata/Event/same.xml", "Metadata/Event/folder.xml", std::nullopt, "Is a directory"},
  };
  std::vector<PlanOperation> operations;
  for (const Case& c : cases) {
    PlanOperation operation;
    operation.operationKind = OperationKind::EventXml;
    operation.destinationExists = true;
    operation.sourceRelativePath = c.source;
    operation.destinationRelativePath = c.destination;
    operations.push_back(operation);
  }
  const CancelFlag cancel{false};
  const IdenticalCheckContext context{donor, target, nullptr, nullptr, &cancel};
  // The same operations twice over on the pool, so most of them find their folders walked.
  const std::vector<const PlanOperation*> pointers = repeated(operations, 2);
  const auto pooled = check_identical_destinations(context, pointers, {});
  ASSERT_EQ(pooled.size(), pointers.size());
  for (std::size_t i = 0; i < pointers.size(); ++i) {
    const Case& c = cases[i % operations.size()];
    SCOPED_TRACE(std::string(c.source) + " -> " + c.destination);
    const auto alone = check_identical_destination(context, *pointers[i]);
    EXPECT_EQ(pooled[i], alone);
    if (c.expected) {
      ASSERT_TRUE(alone.has_value()) << alone.error();
      EXPECT_EQ(*alone, *c.expected);
    } else {
      ASSERT_FALSE(alone.has_value());
      EXPECT_EQ(alone.error(), c.error);
    }
  }
}

// Checks the operations on the pool with rings allowed and switched off: each result is what the
// operation gives checked alone and what `expected` says (true/false, or the error), and the
// progress counts every operation once.
void expect_pooled_as_alone(
    const IdenticalCheckContext& context, const std::vector<const PlanOperation*>& pointers,
    const std::function<std::expected<bool, std::string>(std::size_t)>& expected) {
  for (const bool rings : {true, false}) {
    SCOPED_TRACE(rings ? "rings allowed" : "rings switched off");
    allow_io_rings(rings);
    std::mutex lock;
    std::set<std::size_t> reported;
    const auto pooled = check_identical_destinations(context, pointers, [&](std::size_t done) {
      std::lock_guard guard(lock);
      EXPECT_TRUE(reported.insert(done).second) << done;
    });
    allow_io_rings(true);
    ASSERT_EQ(pooled.size(), pointers.size());
    ASSERT_EQ(reported.size(), pointers.size());
    EXPECT_EQ(*reported.begin(), 1u);
    EXPECT_EQ(*reported.rbegin(), pointers.size());
    for (std::size_t i = 0; i < pointers.size(); ++i) {
      SCOPED_TRACE(pointers[i]->sourceRelativePath);
      EXPECT_EQ(pooled[i], check_identical_destination(context, *pointers[i]));
      EXPECT_EQ(pooled[i], expected(i));
    }
  }
}

// Copies checked on the pool, where the small ones of equal sizes are read a batch at a time
// through each worker's ring, give what each gives checked alone, with and without rings: every
// outcome a batch cannot decide (a failure, a link, a file that changed size since the plan) is
// left to the one-at-a-time check, and its errors stay the same.
TEST(IdenticalDestination, CopiesCheckedInBatchesGiveWhatEachGivesAlone) {
  TempDir dir;
  const fs::path donor = dir / "donor";
  const fs::path target = dir / "target";
  write_file(dir / "outside.wav", "RIFF1234");
  struct Case {
    const char* name;
    std::string source;
    std::optional<std::string> destination;  // none: set up below
    std::uint64_t planned;                   // both sizes as the plan saw them
    std::optional<bool> expected;            // none: the check fails with `error`
    std::string error;
  };
  const std::string big = big_text(70'000);
  const Case cases[] = {
      {"same", "RIFF1234", "RIFF1234", 8, true, ""},
      {"empty", "", "", 0, true, ""},
      {"first differs", "xIFF1234", "RIFF1234", 8, false, ""},
      {"last differs", "RIFF1234", "RIFF123x", 8, false, ""},
      {"destination grew", "RIFF1234", "RIFF1234+", 8, false, ""},
      {"both grew alike", "RIFF1234+", "RIFF1234+", 8, true, ""},
      {"both shrank alike", "RIFF", "RIFF", 8, true, ""},
      {"source shrank", "RIFF", "RIFF1234", 8, false, ""},
      {"bigger than a batch reads", big, big, big.size(), true, ""},
      {"destination missing", "RIFF1234", std::nullopt, 8, std::nullopt,
       "No such file or directory"},
      {"destination is a folder", "RIFF1234", std::nullopt, 8, std::nullopt, "Is a directory"},
      {"source links inside", "RIFF1234", "RIFF1234", 8, true, ""},
      {"source links outside", "RIFF1234", "RIFF1234", 8, std::nullopt,
       std::string(PATH_OUTSIDE_PROJECT) + "Assets/c/source links outside.wav"},
      {"destination is a fifo", "RIFF1234", std::nullopt, 8, false, ""},
      // Its writer is still there: read without waiting, as always.
      {"destination is a written fifo", "RIFF1234", std::nullopt, 8, std::nullopt,
       "Resource temporarily unavailable"},
  };
  int writer = -1;
  std::vector<PlanOperation> operations;
  for (const auto& c : cases) {
    // Each case in a folder of its own, so the first operations there walk it and the others in
    // the same batch find it known.
    const std::string name = "Assets/c/" + std::string(c.name) + ".wav";
    write_file(donor / name, c.source);
    if (c.destination) {
      write_file(target / name, *c.destination);
    } else if (c.expected == std::nullopt && c.error == "Is a directory") {
      fs::create_directories(target / name);
    } else if (std::string(c.name).starts_with("destination is a")) {
      fs::create_directories(target / "Assets/c");
      ASSERT_EQ(::mkfifo((target / name).c_str(), 0600), 0);
      if (std::string(c.name) == "destination is a written fifo") {
        writer = ::open((target / name).c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(writer, 0);
      }
    }
    if (std::string(c.name) == "source links inside") {
      fs::remove(donor / name);
      write_file(donor / "Assets/real.wav", c.source);
      fs::create_symlink(donor / "Assets/real.wav", donor / name);
    } else if (std::string(c.name) == "source links outside") {
      fs::remove(donor / name);
      fs::create_symlink(dir / "outside.wav", donor / name);
    }
    PlanOperation operation;
    operation.destinationExists = true;
    operation.sourceRelativePath = name;
    operation.destinationRelativePath = name;
    operation.sourceSize = c.planned;
    operation.destinationSize = c.planned;
    operations.push_back(operation);
  }
  // Every case many times over, so that the pool's runs hold full batches of mixed cases.
  const std::vector<const PlanOperation*> pointers = repeated(operations, 12);
  const CancelFlag cancel{false};
  const IdenticalCheckContext context{donor, target, nullptr, nullptr, &cancel};
  expect_pooled_as_alone(context, pointers, [&](std::size_t i) -> std::expected<bool, std::string> {
    const Case& c = cases[i % std::size(cases)];
    if (c.expected) return *c.expected;
    return std::unexpected(c.error);
  });

  ::close(writer);

  // A cancel request ends every check, batched or not, with the cancel error.
  const CancelFlag cancelled{true};
  const IdenticalCheckContext stopping{donor, target, nullptr, nullptr, &cancelled};
  for (const auto& result : check_identical_destinations(stopping, pointers, {})) {
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), CANCELLED_ERROR);
  }
}

// Event rewrites read through the ring are judged on the same texts as those read one at a time:
// the donor's text transplanted into the target's event, and bytes that are not UTF-8 read as
// text the same way (two files whose bytes differ only in ill-formed sequences hold the same
// text).
TEST(IdenticalDestination, EventRewritesCheckedInBatchesGiveWhatEachGivesAlone) {
  TempDir dir;
  const fs::path donor = dir / "donor";
  const fs::path target = dir / "target";
  ProjectInventory inventory;
  EventRecord& record = inventory.events["Sfx/Shot"];
  record.id = "{shot-target}";
  record.path = "Sfx/Shot";
  record.name = "Shot";
  record.folderId = "{folder}";
  record.banks = {"{bank}"};
  const std::string donor_text =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<objects "
      "serializationModel=\"Studio.02.02.00\">\n"
      "\t<object class=\"Event\" id=\"{shot-donor}\">\n\t\t<property name=\"name\">\n"
      "\t\t\t<value>Shot</value>\n\t\t</property>\n\t</object>\n</objects>\n";
  const TransplantOptions options;
  // What the apply writes over a target file that holds the rewritten text already.
  const std::string first = transplant_event_xml(donor_text, donor_text, record, options);
  const std::string rewritten = transplant_event_xml(donor_text, first, record, options);
  ASSERT_EQ(transplant_event_xml(donor_text, rewritten, record, options), rewritten);
  ASSERT_NE(rewritten, donor_text);

  struct Case {
    const char* name;
    std::string source;
    std::string destination;
    bool ofTheEvent;  // the operation names the target's event
    bool expected;
  };
  const Case cases[] = {
      {"already rewritten", donor_text, rewritten, true, true},
      {"not yet rewritten", donor_text, donor_text, true, false},
      {"same text, no event", donor_text, donor_text, false, true},
      {"ill-formed bytes read alike", "<a>\xff</a>", "<a>\xfe</a>", false, true},
      {"ill-formed and well-formed", "<a>\xff</a>", "<a>b</a>", false, false},
  };
  std::vector<PlanOperation> operations;
  for (const Case& c : cases) {
    const std::string name = std::string("Metadata/Event/") + c.name + ".xml";
    write_file(donor / name, c.source);
    write_file(target / name, c.destination);
    PlanOperation operation;
    operation.operationKind = OperationKind::EventXml;
    operation.destinationExists = true;
    operation.sourceRelativePath = name;
    operation.destinationRelativePath = name;
    operation.sourceSize = c.source.size();
    operation.destinationSize = c.destination.size();
    if (c.ofTheEvent) operation.eventPaths = {"Sfx/Shot"};
    operations.push_back(operation);
  }
  const std::vector<const PlanOperation*> pointers = repeated(operations, 20);
  const CancelFlag cancel{false};
  const IdenticalCheckContext context{donor, target, &inventory, &options, &cancel};
  expect_pooled_as_alone(context, pointers, [&](std::size_t i) -> std::expected<bool, std::string> {
    return cases[i % std::size(cases)].expected;
  });
}

// A copy whose two files both stand as the analyses read them is decided from what was read,
// without reading them: here the donor's record says it held the target's bytes, and the check
// believes it. The first copy of each folder reads, as it walks the folders.
TEST(IdenticalDestination, DecidesCopiesFromWhatTheAnalysesReadWhileBothFilesStandAsRead) {
  TempDir dir;
  const fs::path donor = dir / "donor";
  const fs::path target = dir / "target";
  const std::string folder = "Metadata/AudioFile/";
  write_file(donor / (folder + "first.xml"), "<first/>");
  write_file(target / (folder + "first.xml"), "<first/>");
  write_file(donor / (folder + "a.xml"), "AAAA");
  write_file(target / (folder + "a.xml"), "BBBB");
  FilesReadRecord donor_read;
  FilesReadRecord target_read;
  donor_read.add(folder + "a.xml", facts_as_read(donor / (folder + "a.xml"), "BBBB"));
  target_read.add(folder + "a.xml", facts_as_read(target / (folder + "a.xml")));
  donor_read.finish();
  target_read.finish();
  const CancelFlag cancel{false};
  IdenticalCheckContext context{donor, target, nullptr, nullptr, &cancel};
  context.donorFilesRead = &donor_read;
  context.targetFilesRead = &target_read;
  const std::vector<PlanOperation> operations = {metadata_copy(folder + "first.xml", 8),
                                                 metadata_copy(folder + "a.xml", 4)};
  for (const bool rings : {true, false}) {
    SCOPED_TRACE(rings ? "rings allowed" : "rings switched off");
    allow_io_rings(rings);
    const auto checked = check_identical_destinations(context, repeated(operations, 1), {});
    allow_io_rings(true);
    ASSERT_EQ(checked.size(), 2u);
    EXPECT_EQ(checked[0], true);
    EXPECT_EQ(checked[1], true);
  }
}

// A file that changed on disk after the analysis read it is read again and judged by the bytes it
// holds now, however it changed; so is a copy one of whose files the analyses did not read.
TEST(IdenticalDestination, ReadsAgainAFileThatChangedSinceTheAnalysisReadIt) {
  TempDir dir;
  const fs::path donor = dir / "donor";
  const fs::path target = dir / "target";
  const std::string folder = "Metadata/AudioFile/";
  struct Case {
    const char* name;
    std::string donorRead;  // both files' bytes when the analyses read them
    std::string targetRead;
    std::optional<std::string> donorNow;  // none: as read
    std::optional<std::string> targetNow;
    bool keepTime;  // the rewrite gives the file its old modification time back
    bool targetRecorded;
    bool expected;
  };
  const Case cases[] = {
      {"donor rewritten, same size", "RIFF1234", "RIFF1234", "RIFF9999", {}, false, true, false},
      {"donor rewritten, same size and time",
       "RIFF1234",
       "RIFF1234",
       "RIFF9999",
       {},
       true,
       true,
       false},
      {"destination grew", "RIFF1234", "RIFF1234", {}, "RIFF1234+", false, true, false},
      {"destination now holds the donor's bytes",
       "AAAA1234",
       "BBBB1234",
       {},
       "AAAA1234",
       true,
       true,
       true},
      {"destination not recorded", "AAAA1234", "AAAA1234", {}, {}, false, false, true},
  };
  FilesReadRecord donor_read;
  FilesReadRecord target_read;
  std::vector<PlanOperation> operations = {metadata_copy(folder + "first.xml", 8)};
  write_file(donor / (folder + "first.xml"), "<first/>");
  write_file(target / (folder + "first.xml"), "<first/>");
  int n = 0;
  for (const Case& c : cases) {
    const std::string name = folder + std::to_string(n++) + ".xml";
    write_file(donor / name, c.donorRead);
    write_file(target / name, c.targetRead);
    // A record that would give the other answer, were it believed after the change.
    donor_read.add(name, facts_as_read(donor / name, c.expected ? "ZZZZ1234" : c.targetRead));
    if (c.targetRecorded) target_read.add(name, facts_as_read(target / name));
    if (c.donorNow) {
      if (c.keepTime) {
        rewrite_keeping_time(donor / name, *c.donorNow);
      } else {
        write_file(donor / name, *c.donorNow);
      }
    }
    if (c.targetNow) {
      if (c.keepTime) {
        rewrite_keeping_time(target / name, *c.targetNow);
      } else {
        write_file(target / name, *c.targetNow);
      }
    }
    operations.push_back(metadata_copy(name, 8));
  }
  donor_read.finish();
  target_read.finish();
  const CancelFlag cancel{false};
  IdenticalCheckContext context{donor, target, nullptr, nullptr, &cancel};
  context.donorFilesRead = &donor_read;
  context.targetFilesRead = &target_read;
  for (const bool rings : {true, false}) {
    SCOPED_TRACE(rings ? "rings allowed" : "rings switched off");
    allow_io_rings(rings);
    const auto checked = check_identical_destinations(context, repeated(operations, 1), {});
    allow_io_rings(true);
    ASSERT_EQ(checked.size(), operations.size());
    for (std::size_t i = 1; i < operations.size(); ++i) {
      SCOPED_TRACE(cases[i - 1].name);
      EXPECT_EQ(checked[i], cases[i - 1].expected);
    }
  }
}

// With the analyses' record at hand, every copy comes out as it does without one: identical,
// different, a destination gone since it was read, one that became a folder or a link, a source
// that became unreadable.
TEST(IdenticalDestination, CopiesComeOutAsWithoutTheAnalysesRecord) {
  TempDir dir;
  const fs::path donor = dir / "donor";
  const fs::path target = dir / "target";
  const std::string folder = "Metadata/AudioFile/";
  write_file(dir / "elsewhere.xml", "RIFF1234");
  struct Case {
    const char* name;
    std::string source;
    std::string destination;
    std::function<void(const fs::path& source, const fs::path& destination)> after_reading;
    std::optional<bool> expected;  // none: the check fails with `error`
    std::string error;
  };
  const auto nothing = [](const fs::path&, const fs::path&) {};
  const Case cases[] = {
      {"identical", "RIFF1234", "RIFF1234", nothing, true, ""},
      {"different", "RIFF1234", "RIFF5678", nothing, false, ""},
      {"destination removed", "RIFF1234", "RIFF1234",
       [](const fs::path&, const fs::path& d) { fs::remove(d); }, std::nullopt,
       "No such file or directory"},
      {"destination became a folder", "RIFF1234", "RIFF1234",
       [](const fs::path&, const fs::path& d) {
         fs::remove(d);
         fs::create_directories(d);
       },
       std::nullopt, "Is a directory"},
      {"source became a pipe", "RIFF1234", "RIFF1234",
       [](const fs::path& s, const fs::path&) {
         fs::remove(s);
         ASSERT_EQ(::mkfifo(s.c_str(), 0600), 0);
       },
       false, ""},
      {"destination became a link leaving the project", "RIFF1234", "RIFF1234",
       [&](const fs::path&, const fs::path& d) {
         fs::remove(d);
         fs::create_symlink(dir / "elsewhere.xml", d);
       },
       std::nullopt, std::string(PATH_OUTSIDE_PROJECT) + folder + "5.xml"},
  };
  FilesReadRecord donor_read;
  FilesReadRecord target_read;
  std::vector<PlanOperation> operations = {metadata_copy(folder + "first.xml", 8)};
  write_file(donor / (folder + "first.xml"), "<first/>");
  write_file(target / (folder + "first.xml"), "<first/>");
  int n = 0;
  for (const Case& c : cases) {
    const std::string name = folder + std::to_string(n++) + ".xml";
    write_file(donor / name, c.source);
    write_file(target / name, c.destination);
    donor_read.add(name, facts_as_read(donor / name));
    target_read.add(name, facts_as_read(target / name));
    c.after_reading(donor / name, target / name);
    operations.push_back(metadata_copy(name, 8));
  }
  donor_read.finish();
  target_read.finish();
  const CancelFlag cancel{false};
  const IdenticalCheckContext without{donor, target, nullptr, nullptr, &cancel};
  IdenticalCheckContext with = without;
  with.donorFilesRead = &donor_read;
  with.targetFilesRead = &target_read;
  const auto pointers = repeated(operations, 2);
  for (const bool rings : {true, false}) {
    SCOPED_TRACE(rings ? "rings allowed" : "rings switched off");
    allow_io_rings(rings);
    const auto checked = check_identical_destinations(with, pointers, {});
    const auto unaided = check_identical_destinations(without, pointers, {});
    allow_io_rings(true);
    ASSERT_EQ(checked.size(), pointers.size());
    for (std::size_t i = 0; i < pointers.size(); ++i) {
      if (i % operations.size() == 0) continue;
      const Case& c = cases[i % operations.size() - 1];
      SCOPED_TRACE(c.name);
      EXPECT_EQ(checked[i], unaided[i]);
      EXPECT_EQ(checked[i], check_identical_destination(with, *pointers[i]));
      if (c.expected) {
        ASSERT_TRUE(checked[i].has_value()) << checked[i].error();
        EXPECT_EQ(*checked[i], *c.expected);
      } else {
        ASSERT_FALSE(checked[i].has_value());
        EXPECT_EQ(checked[i].error(), c.error);
      }
    }
  }
}

}  // namespace
}  // namespace tolvaric::fmod
