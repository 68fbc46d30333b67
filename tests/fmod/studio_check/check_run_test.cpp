#include "fmod/studio_check/check_run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <csignal>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <future>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/test_support.h"
#include "fixturegen/project_writer.h"
#include "fmod/studio_check/check_project.h"

// A namespace of this file's own: the test sources of an area compile together in batches.
namespace tolvaric::fmod::check_run_tests {
namespace {

namespace fs = std::filesystem;
using tolvaric::testing::CheckProject;
using tolvaric::testing::ScopedEnv;
using tolvaric::testing::StudioInstallation;
using tolvaric::testing::write_file;

const std::string CLOSED = "O FMOD Studio fechou sem terminar a verificacao.";

// Three events and a bus: event A reaches one multi sound from its timeline and again from a
// group track, event B spreads its sounds over two group tracks, event C is never asked about.
struct SampleProject {
  explicit SampleProject(const fs::path& dir) : project(dir, "2.02.21") {
    std::string present = project.audio_file("sfx/present.wav", true);
    std::string missing = project.audio_file("sfx/missing.wav", false);
    std::string other = project.audio_file("other.ogg", true);

    CheckProject::Event a = project.event("A");
    std::string multi = a.multi({a.single(present), a.single(""), a.single(missing)});
    a.timeline({multi});
    a.master({a.single(present)});
    a.group_track({multi});
    event_a = a.write();

    CheckProject::Event b = project.event("B");
    b.group_track({b.single(other), b.single("")});
    b.group_track({b.single("")});
    event_b = b.write();

    CheckProject::Event c = project.event("C");
    c.timeline({c.single(present)});
    c.write();

    bus = project.bus("Music");
  }
  CheckProject project;
  std::string event_a;
  std::string event_b;
  std::string bus;
};

// Reads a FIFO to its end: waits for a writer, within the time; none when none came.
std::optional<std::string> read_fifo_within(const fs::path& fifo, std::chrono::seconds time) {
  auto reading = std::async(std::launch::async, [&] { return tolvaric::testing::read_file(fifo); });
  if (reading.wait_for(time) == std::future_status::ready) return reading.get();
  // The reader still waits in its open: a writer of our own that writes nothing lets it go.
  const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
  if (fd >= 0) ::close(fd);
  reading.get();
  return std::nullopt;
}

// A handshake with the stand-in tool instead of a race window: the tool, once its report is out,
// says through one FIFO that it holds, and waits on a second one until the test releases it.
class StandInHold {
 public:
  explicit StandInHold(const fs::path& dir)
      : ready_(dir / "ready"),
        release_(dir / "release"),
        env_("FMODSTUDIOCL_STANDIN_HOLD", dir.string()) {
    fs::create_directories(dir);
    EXPECT_EQ(::mkfifo(ready_.c_str(), 0600), 0);
    EXPECT_EQ(::mkfifo(release_.c_str(), 0600), 0);
  }

  // Whether the tool came to hold within a minute.
  bool wait_until_held() { return read_fifo_within(ready_, std::chrono::seconds(60)) == "held"; }

  // Lets the held tool finish; it waits for this in its open of the FIFO.
  void release() {
    const int fd = ::open(release_.c_str(), O_WRONLY);
    if (fd >= 0) ::close(fd);
  }

 private:
  fs::path ready_;
  fs::path release_;
  ScopedEnv env_;
};

class StudioCheckRun : public ::testing::Test {
 protected:
  void TearDown() override {
    EXPECT_FALSE(studio_check_running());
    EXPECT_EQ(studio.leftover_check_folders(), std::vector<std::string>{});
  }

  StudioInstallation studio;
  SampleProject sample{studio.work("copy")};
};

TEST_F(StudioCheckRun, CleanCheckWithRealCounts) {
  std::string unknown = "{00000000-0000-4000-8000-00000000dead}";
  auto check =
      run_studio_check(sample.project.dir(), {sample.event_a, sample.event_b, sample.bus, unknown});
  ASSERT_TRUE(check) << check.error();
  EXPECT_EQ(check->eventCount, 3);
  EXPECT_EQ(check->checked, 2u);
  // A: the multi sound's three and the master track's one; the group track adds nothing again.
  // B: three single sounds, two of them silent.
  EXPECT_EQ(check->sounds, 7u);
  EXPECT_EQ(check->noAudio,
            (std::vector<std::string>{sample.event_a, sample.event_b, sample.event_b}));
  EXPECT_EQ(check->assetsChecked, 4u);
  EXPECT_EQ(check->missingAsset, std::vector<std::string>{"sfx/missing.wav"});
  EXPECT_EQ(check->notFound, (std::vector<std::string>{sample.bus, unknown}));
  EXPECT_EQ(check->counts, (StudioCounts{1, 3, 2}));
  EXPECT_EQ(check->errors, std::vector<std::string>{});
  EXPECT_EQ(check->version, "2.02.21");
}

TEST_F(StudioCheckRun, GeneratedProject) {
  fixturegen::ProjectBuilder builder(77, "Generated");
  std::string bank = builder.bank("Weapons");
  std::string folder = builder.folder_path("Weapons/Guns");
  std::vector<std::string> ids;
  std::uint64_t sounds = 0;
  std::vector<std::string> missing;
  for (int i = 0; i < 12; ++i) {
    fixturegen::EventDef details;
    details.bank_ids = {bank};
    // 1 to 3 sounds per event, in a multi sound when there are several; every fifth event also
    // plays a file whose asset is gone, and every fourth has a programmer sound besides.
    for (int k = 0; k <= i % 3; ++k) {
      details.audio_file_ids.push_back(
          builder.audio_file("guns/shot_" + std::to_string(i) + "_" + std::to_string(k) + ".wav"));
    }
    if (i % 5 == 0) {
      std::string path = "guns/lost_" + std::to_string(i) + ".wav";
      details.audio_file_ids.push_back(builder.audio_file_metadata(path));
      missing.push_back(path);
    }
    if (i % 4 == 0) details.programmer_keys = {"line_" + std::to_string(i)};
    details.empty_multi_sounds = i % 2;
    sounds += details.audio_file_ids.size();
    ids.push_back(builder.event("shot" + std::to_string(i), folder, details));
  }
  builder.raw_file("Readme.md", "Actual Fmod Studio version - 2.02.21\n");
  fs::path dir = studio.work("generated");
  auto written = fixturegen::write_project(builder.take(), dir);
  ASSERT_TRUE(written) << written.error();

  auto check = run_studio_check(dir, ids);
  ASSERT_TRUE(check) << check.error();
  EXPECT_EQ(check->eventCount, 12);
  EXPECT_EQ(check->checked, 12u);
  EXPECT_EQ(check->sounds, sounds);
  EXPECT_EQ(check->assetsChecked, sounds);
  EXPECT_EQ(check->missingAsset, missing);
  EXPECT_EQ(check->counts, (StudioCounts{missing.size(), 0, 0}));
  EXPECT_EQ(check->noAudio, std::vector<std::string>{});
  EXPECT_EQ(check->errors, std::vector<std::string>{});
}

TEST_F(StudioCheckRun, EmptyIdListStillOpensTheProject) {
  auto check = run_studio_check(sample.project.dir(), {});
  ASSERT_TRUE(check) << check.error();
  StudioCheck expected;
  expected.eventCount = 3;
  expected.version = "2.02.21";
  expected.seconds = check->seconds;
  EXPECT_EQ(*check, expected);
}

TEST_F(StudioCheckRun, SixtyUnresolvedIds) {
  std::vector<std::string> ids;
  for (int i = 0; i < 60; ++i) {
    char id[40];
    std::snprintf(id, sizeof id, "{00000000-0000-4000-8000-%012d}", i);
    ids.emplace_back(id);
  }
  // Escaped into the script as a literal, the line separator must come back unchanged.
  ids[1] = "{weird\xE2\x80\xA8id}";
  auto check = run_studio_check(sample.project.dir(), ids);
  ASSERT_TRUE(check) << check.error();
  EXPECT_EQ(check->counts.notFound, 60u);
  EXPECT_EQ(check->notFound, std::vector<std::string>(ids.begin(), ids.begin() + 50));
  EXPECT_EQ(check->checked, 0u);
}

struct MisbehaviourCase {
  const char* variable;
  const char* value;
  bool reads;
  std::string message;  // the closing message's start when the check fails
  // The two output streams are read by two threads and joined in arrival order, so a case whose
  // expected last line comes from standard output keeps standard error silent.
  bool standard_output_only = false;
};

class MisbehavingTool : public StudioCheckRun,
                        public ::testing::WithParamInterface<MisbehaviourCase> {};

TEST_P(MisbehavingTool, ReadsTheReportOrClosesWithTheLastLine) {
  const MisbehaviourCase& c = GetParam();
  ScopedEnv misbehave(c.variable, c.value);
  ScopedEnv quiet("FMODSTUDIOCL_STANDIN_NO_LOADING_LINE",
                  c.standard_output_only ? std::optional<std::string>("1") : std::nullopt);
  auto check = run_studio_check(sample.project.dir(), {sample.event_a, sample.event_b});
  ASSERT_EQ(check.has_value(), c.reads) << (check ? "" : check.error());
  if (check) {
    EXPECT_EQ(check->checked, 2u);
    EXPECT_EQ(check->sounds, 7u);
  } else {
    EXPECT_TRUE(check.error().starts_with(c.message)) << check.error();
    if (c.message == CLOSED) {
      EXPECT_EQ(check.error(), CLOSED);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    StandIn, MisbehavingTool,
    ::testing::Values(
        MisbehaviourCase{"FMODSTUDIOCL_STANDIN_SILENT", "1", false, CLOSED},
        MisbehaviourCase{"FMODSTUDIOCL_STANDIN_FAIL_OPEN", "1", false,
                         CLOSED + " Error: failed to open project"},
        MisbehaviourCase{"FMODSTUDIOCL_STANDIN_CRLF", "1", true, ""},
        MisbehaviourCase{"FMODSTUDIOCL_STANDIN_TWO_MARKERS", "1", false,
                         CLOSED + " KWELB_CHECK {\"opened\":true", true},
        MisbehaviourCase{"FMODSTUDIOCL_STANDIN_FLOOD_BYTES", "300000", true, ""},
        MisbehaviourCase{"FMODSTUDIOCL_STANDIN_THROW", "isOfType", false,
                         CLOSED + " Script error: Error: simulated failure in isOfType"},
        MisbehaviourCase{"FMODSTUDIOCL_STANDIN_THROW", "audioFile", false,
                         CLOSED + " Script error: Error: simulated failure in audioFile"}),
    [](const auto& info) {
      // FMODSTUDIOCL_STANDIN_THROW=isOfType -> THROW_isOfType
      std::string name =
          std::string(info.param.variable).substr(std::strlen("FMODSTUDIOCL_STANDIN_"));
      if (std::string_view(info.param.value) != "1") name += std::string("_") + info.param.value;
      return name;
    });

TEST_F(StudioCheckRun, OnlyTheLastOutputLimitCounts) {
  // A cut-off marker line, then more than the kept output, then the whole line: the cut-off one
  // has dropped out of the buffer by the time the output is read.
  ScopedEnv two("FMODSTUDIOCL_STANDIN_TWO_MARKERS", "1");
  ScopedEnv flood("FMODSTUDIOCL_STANDIN_FLOOD_BYTES", std::to_string(STUDIO_OUTPUT_LIMIT + 1000));
  auto check = run_studio_check(sample.project.dir(), {sample.event_b});
  ASSERT_TRUE(check) << check.error().substr(0, 300);
  EXPECT_EQ(check->checked, 1u);
  EXPECT_EQ(check->noAudio, (std::vector<std::string>{sample.event_b, sample.event_b}));
}

struct GuardedStepCase {
  const char* member;
  std::string error;
  std::int64_t event_count;
  std::uint64_t assets_checked;
  std::uint64_t checked;
};

class ErrorInsideStep : public StudioCheckRun,
                        public ::testing::WithParamInterface<GuardedStepCase> {};

TEST_P(ErrorInsideStep, IsRecordedAndTheCheckGoesOn) {
  const GuardedStepCase& c = GetParam();
  ScopedEnv misbehave("FMODSTUDIOCL_STANDIN_THROW", c.member);
  auto check = run_studio_check(sample.project.dir(), {sample.event_a, sample.event_b});
  ASSERT_TRUE(check) << check.error();
  ASSERT_FALSE(check->errors.empty());
  EXPECT_EQ(check->errors.front(), c.error);
  EXPECT_EQ(check->eventCount, c.event_count);
  EXPECT_EQ(check->assetsChecked, c.assets_checked);
  EXPECT_EQ(check->checked, c.checked);
}

const std::string SIMULATED = ": Error: simulated failure in ";

// Event A's timeline and one group track both reach its multi sound, so losing either one
// still finds all of A's sounds.
INSTANTIATE_TEST_SUITE_P(
    StandIn, ErrorInsideStep,
    ::testing::Values(GuardedStepCase{"findInstances", "count" + SIMULATED + "findInstances", -1, 4,
                                      2},
                      GuardedStepCase{"filePath", "filePath" + SIMULATED + "filePath", 3, 0, 2},
                      GuardedStepCase{"lookup", "lookup" + SIMULATED + "lookup", 3, 0, 0},
                      GuardedStepCase{"timeline", "timeline" + SIMULATED + "timeline", 3, 4, 2},
                      GuardedStepCase{"groupTracks", "tracks" + SIMULATED + "groupTracks", 3, 3, 2},
                      GuardedStepCase{"sounds", "multi" + SIMULATED + "sounds", 3, 2, 2},
                      GuardedStepCase{"exists", "asset" + SIMULATED + "exists", 3, 4, 2}),
    [](const auto& info) { return std::string(info.param.member); });

TEST_F(StudioCheckRun, ProjectPathWithoutSeparatorTestsNoAsset) {
  ScopedEnv path("FMODSTUDIOCL_STANDIN_FILE_PATH", "Check.fspro");
  auto check = run_studio_check(sample.project.dir(), {sample.event_a});
  ASSERT_TRUE(check) << check.error();
  EXPECT_EQ(check->sounds, 4u);
  EXPECT_EQ(check->assetsChecked, 0u);
  EXPECT_EQ(check->missingAsset, std::vector<std::string>{});
}

TEST_F(StudioCheckRun, ProjectFileNames) {
  {
    CheckProject upper(studio.work("upper"), "2.02.21", "Project.FSPRO");
    auto check = run_studio_check(upper.dir(), {});
    ASSERT_TRUE(check) << check.error();
    EXPECT_EQ(check->eventCount, 0);
  }
  {
    CheckProject backup(studio.work("backup"), "2.02.21", "project.fspro.bak");
    EXPECT_EQ(run_studio_check(backup.dir(), {}).error(), "A pasta nao tem um arquivo .fspro.");
  }
}

TEST_F(StudioCheckRun, NoMatchingStudio) {
  CheckProject no_version(studio.work("none"), "");
  EXPECT_EQ(run_studio_check(no_version.dir(), {}).error(), "FMOD Studio  nao encontrado.");
  CheckProject newer(studio.work("newer"), "2.03.01");
  EXPECT_EQ(run_studio_check(newer.dir(), {}).error(), "FMOD Studio 2.03.01 nao encontrado.");
}

TEST_F(StudioCheckRun, SecondCheckWhileOneRunsIsRefused) {
  StandInHold hold(studio.work("hold"));
  auto first = std::async(std::launch::async,
                          [&] { return run_studio_check(sample.project.dir(), {sample.event_a}); });
  const bool held = hold.wait_until_held();
  EXPECT_TRUE(held);
  EXPECT_TRUE(studio_check_running());
  auto second = run_studio_check(sample.project.dir(), {sample.event_a});
  EXPECT_EQ(second.error(), "Ja existe uma verificacao no FMOD Studio em andamento.");
  if (held) hold.release();
  auto result = first.get();
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->checked, 1u);
}

TEST_F(StudioCheckRun, CancelKillsTheRunningCheck) {
  EXPECT_FALSE(cancel_studio_check());
  // The report line is printed before the tool holds; a cancel still wins. The tool is never
  // released: only the cancel can end it.
  StandInHold hold(studio.work("hold"));
  auto run = std::async(std::launch::async,
                        [&] { return run_studio_check(sample.project.dir(), {sample.event_a}); });
  EXPECT_TRUE(hold.wait_until_held());
  ASSERT_TRUE(studio_check_running());
  EXPECT_TRUE(cancel_studio_check());
  auto result = run.get();
  EXPECT_EQ(result.error(), "FMOD_CANCELLED");
  EXPECT_FALSE(studio_check_running());
  EXPECT_FALSE(cancel_studio_check());
}

// A tool written as a shell script, to see the process exactly as it was started.
class StudioProcessRules : public ::testing::Test {
 protected:
  static fs::path write_tool(const fs::path& path, const std::string& body) {
    write_file(path, "#!/bin/sh\n" + body);
    fs::permissions(path, fs::perms::owner_all);
    return path;
  }
  // Gone or dead: an orphan's zombie waits for whoever adopted it, which is not always reaping.
  static bool process_gone(pid_t pid) {
    for (int i = 0; i < 300; ++i) {
      if (::kill(pid, 0) != 0 && errno == ESRCH) return true;
      std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
      std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      std::size_t state = stat.rfind(") ");
      if (state != std::string::npos && stat[state + 2] == 'Z') return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  tolvaric::testing::TempDir dir;
};

TEST_F(StudioProcessRules, StartsIsolatedAndIsReaped) {
  fs::path report = dir / "seen.txt";
  fs::path tool = write_tool(dir / "tool.sh", R"sh(
{
  echo "pid=$$"
  echo "pgid=$(cut -d' ' -f5 /proc/$$/stat)"
  echo "stdin=$(readlink /proc/$$/fd/0)"
  if [ -e /proc/$$/fd/$LEAK_FD ]; then echo "leak=open"; else echo "leak=closed"; fi
  echo "args=$1|$(basename "$2")|$(basename "$3")"
  echo "mode=$(stat -c %a "$(dirname "$2")")"
  echo "folder=$(basename "$(dirname "$2")")"
  grep -c 'KWELB_CHECK ' "$2"
} > "$SEEN_FILE"
echo "KWELB_CHECK {\"checked\":7}"
)sh");
  StudioInstallation studio("2.02.21", tool);
  CheckProject project(studio.work("p"), "2.02.21");
  // A descriptor the engine holds without close-on-exec must not reach the tool.
  int leak = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(leak, 3);
  ScopedEnv leak_fd("LEAK_FD", std::to_string(leak));
  ScopedEnv seen_file("SEEN_FILE", report.string());
  // A temporary folder whose parents do not exist yet.
  ScopedEnv tmp("TMPDIR", (studio.temp() / "nested" / "deeper").string());
  auto check = run_studio_check(project.dir(), {"{x}"});
  ::close(leak);
  ASSERT_TRUE(check) << check.error();
  EXPECT_EQ(check->checked, 7u);

  std::string seen = tolvaric::testing::read_file(report);
  std::string pid = seen.substr(4, seen.find('\n') - 4);
  EXPECT_NE(seen.find("pgid=" + pid + "\n"), std::string::npos) << seen;
  EXPECT_NE(seen.find("stdin=/dev/null\n"), std::string::npos) << seen;
  EXPECT_NE(seen.find("leak=closed\n"), std::string::npos) << seen;
  EXPECT_NE(seen.find("args=-script|check.js|Check.fspro\n"), std::string::npos) << seen;
  EXPECT_NE(seen.find("mode=700\n"), std::string::npos) << seen;
  EXPECT_NE(seen.find("folder=kwelb-fmod-check-"), std::string::npos) << seen;
  EXPECT_NE(seen.find("\n1\n"), std::string::npos) << seen;
  std::string folder = seen.substr(seen.find("folder=") + 7, 17 + 32);
  EXPECT_TRUE(std::all_of(folder.begin() + 17, folder.end(), [](char c) {
    return std::isxdigit(c) && !std::isupper(c);
  })) << folder;
  EXPECT_EQ(folder[17 + 12], '4') << folder;
  // Reaped: not even a zombie is left.
  EXPECT_FALSE(fs::exists("/proc/" + pid));
  EXPECT_TRUE(fs::is_empty(studio.temp() / "nested" / "deeper"));
}

TEST_F(StudioProcessRules, CancelKillsTheWholeGroup) {
  // The tool hands its background child's pid over a FIFO, which also tells the test that both
  // are running. The child keeps the output pipes open: without the group kill the run would wait
  // for it forever.
  fs::path child_pid = dir / "child.pid";
  ASSERT_EQ(::mkfifo(child_pid.c_str(), 0600), 0);
  fs::path tool = write_tool(dir / "tool.sh", "sleep 60 &\necho $! > \"" + child_pid.string() +
                                                  "\"\necho started\nwait\n");
  StudioInstallation studio("2.02.21", tool);
  CheckProject project(studio.work("p"), "2.02.21");
  auto run = std::async(std::launch::async, [&] { return run_studio_check(project.dir(), {}); });
  const std::optional<std::string> pid_text = read_fifo_within(child_pid, std::chrono::seconds(60));
  ASSERT_TRUE(studio_check_running());
  EXPECT_TRUE(cancel_studio_check());
  EXPECT_EQ(run.get().error(), "FMOD_CANCELLED");
  ASSERT_TRUE(pid_text.has_value());
  pid_t child = std::stoi(*pid_text);
  EXPECT_TRUE(process_gone(child));
  EXPECT_FALSE(studio_check_running());
  EXPECT_TRUE(studio.leftover_check_folders().empty());
}

TEST_F(StudioProcessRules, ToolThatCannotStart) {
  fs::path tool = dir / "not-executable";
  write_file(tool, "plain text");
  fs::permissions(tool, fs::perms::owner_read | fs::perms::owner_write);
  StudioInstallation studio("2.02.21", tool);
  CheckProject project(studio.work("p"), "2.02.21");
  EXPECT_EQ(run_studio_check(project.dir(), {}).error(),
            studio.exe().string() + ": Permission denied");
  EXPECT_FALSE(studio_check_running());
  EXPECT_TRUE(studio.leftover_check_folders().empty());
}

TEST_F(StudioProcessRules, ReaderThreadThatCannotStartStopsTheTool) {
  fs::path pid_file = dir / "tool.pid";
  fs::path tool =
      write_tool(dir / "tool.sh", "echo $$ > \"" + pid_file.string() + "\"\nexec sleep 60\n");
  StudioInstallation studio("2.02.21", tool);
  CheckProject project(studio.work("p"), "2.02.21");
  for (int which : {1, 2}) {
    fs::remove(pid_file);
    testing_hooks::fail_reader_thread_start(which);
    auto check = run_studio_check(project.dir(), {});
    testing_hooks::fail_reader_thread_start(0);
    EXPECT_EQ(check.error(), "Resource temporarily unavailable") << which;
    EXPECT_FALSE(studio_check_running());
    EXPECT_TRUE(studio.leftover_check_folders().empty());
    // The tool may not have written its pid before it was killed; when it did, it is gone.
    if (fs::exists(pid_file) && fs::file_size(pid_file) > 0) {
      pid_t pid = std::stoi(tolvaric::testing::read_file(pid_file));
      EXPECT_FALSE(fs::exists("/proc/" + std::to_string(pid))) << which;
    }
  }
}

}  // namespace
}  // namespace tolvaric::fmod::check_run_tests
