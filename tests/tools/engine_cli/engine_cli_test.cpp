/*
 * Drives the command line both in process, through run_cli, and as the built program started by a
 * shell, over tiny FMOD projects written to a temporary folder. The checks rest on one contract:
 * the exit status tells success, engine failure and command line fault apart, standard output
 * carries only the document or the help, and progress records and messages go to standard error.
 * write_project lays out the projects, and lines_of splits the output so that JSON progress lines
 * can be told from the message that ends a failed run. Tests that compare two projects rely on
 * equal event names giving equal ids.
 */
#include "engine_cli/engine_cli.h"

#include "tools/engine_cli/cli_run.h"

#include "common/test_support.h"
#include "fixturegen/xml_writer.h"
#include "support/json.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

// A namespace of this file's own: the test sources of an area compile together in batches.
namespace tolvaric::engine_cli::engine_cli_tests {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_file;

// Milliseconds, as set_mtime_ms takes them. A fixed value keeps the file times independent of when
// the test runs.
constexpr std::int64_t BASE_MS = 1'700'000'000'000;

// A closing newline adds no empty line, so "a\n" gives one line, and empty text gives no lines at
// all.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);)
    lines.push_back(line);
  return lines;
}

// Also used for events, which point at their parent through the same "folder" relation. An empty
// name leaves the property out, as for the root folder.
std::string folder_xml(const std::string& cls, const std::string& id, const std::string& name,
                       const std::string& parent) {
  fixturegen::XmlObject object{cls, id};
  if (!name.empty()) object.prop("name", name);
  object.rel("folder", parent);
  return fixturegen::render_objects({object}, "Studio.02.02.00");
}

// A project with a root folder, the folder "Weapons", one event per given name in it and a number
// of asset files, every file written at the same moment.
fs::path write_project(const fs::path& root, const std::vector<std::string>& events,
                       int assets = 0) {
  write_file(root / "Game.fspro", "");
  write_file(root / "Metadata/EventFolder/{root}.xml",
             folder_xml("MasterEventFolder", "{root}", "", ""));
  write_file(root / "Metadata/EventFolder/{weapons}.xml",
             folder_xml("EventFolder", "{weapons}", "Weapons", "{root}"));
  // The name serves as the id too, so "Shot" in two projects is the event {Shot} in both and
  // compares as the same GUID.
  for (const std::string& name : events) {
    write_file(root / ("Metadata/Event/{" + name + "}.xml"),
               folder_xml("Event", "{" + name + "}", name, "{weapons}"));
  }
  for (int i = 0; i < assets; ++i) {
    write_file(root / ("Assets/Sfx/a" + std::to_string(i) + ".wav"), "");
  }
  // Runs after all the writes, because writing a file gives it the current time again.
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) testing::set_mtime_ms(entry.path(), BASE_MS);
  }
  return root;
}

TEST(EngineCli, CommandLineFaultsExitWithUsage) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string errStart;
  };
  // Only the start of the message is compared. A fault found inside a known subcommand names that
  // subcommand, while an unknown one is reported by the program name alone.
  const Case cases[] = {
      {{}, EXIT_USAGE, "usage: tolvaric-engine"},
      {{"analyse", "/p"}, EXIT_USAGE, "tolvaric-engine: unknown subcommand analyse"},
      {{"analyze"}, EXIT_USAGE, "tolvaric-engine analyze: expected 1 argument(s), got 0"},
      {{"analyze", "/p", "--label"},
       EXIT_USAGE,
       "tolvaric-engine analyze: option --label needs a value"},
      {{"compare", "/t"}, EXIT_USAGE, "tolvaric-engine compare: expected 2 argument(s), got 1"},
      {{"compare", "/t", "/d", "--light"},
       EXIT_USAGE,
       "tolvaric-engine compare: unknown option --light"},
  };
  for (const Case& c : cases) {
    const CliRun run = run_cli(c.args);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_TRUE(run.err.starts_with(c.errStart)) << run.err;
    EXPECT_EQ(run.out, "");
  }
}

TEST(EngineCli, HelpGoesToStandardOutput) {
  // "analyze --help" has no PROJECT and still succeeds, so help is answered before the positionals
  // are counted.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--help"}, {"help"}, {"analyze", "--help"}}) {
    const CliRun run = run_cli(args);
    EXPECT_EQ(run.status, EXIT_OK);
    EXPECT_NE(run.out.find("tolvaric-engine analyze PROJECT [--label LABEL] [--light]"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(run.err, "");
  }
}

TEST(EngineCli, EngineFailureExitsOneWithTheEngineMessageLast) {
  TempDir dir;
  // The folder exists and has a Metadata folder, but no Metadata/Event, which separates this
  // failure from that of a missing folder.
  write_file(dir / "NotAProject/Metadata/Bank/x.xml", "");
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // A blank path is reported like a missing folder. In the compare case both sides are bad and the
  // message is the target's, which pins the order in which they are checked.
  const Case cases[] = {
      {{"analyze", (dir / "missing").string()}, "Pasta do projeto FMOD nao encontrada."},
      {{"analyze", "   "}, "Pasta do projeto FMOD nao encontrada."},
      {{"analyze", (dir / "NotAProject").string(), "--label", "donor"},
       "A pasta selecionada nao parece ser um projeto FMOD valido: Metadata/Event nao foi "
       "encontrado."},
      {{"compare", (dir / "NotAProject").string(), (dir / "missing").string()},
       "A pasta selecionada nao parece ser um projeto FMOD valido: Metadata/Event nao foi "
       "encontrado."},
  };
  for (const Case& c : cases) {
    const CliRun run = run_cli(c.args);
    EXPECT_EQ(run.status, EXIT_ENGINE_FAILURE);
    EXPECT_EQ(run.out, "");
    const std::vector<std::string> lines = lines_of(run.err);
    ASSERT_FALSE(lines.empty());
    // Compared in full: an engine message carries no program or subcommand prefix, unlike a
    // command line fault.
    EXPECT_EQ(lines.back(), c.message);
  }
}

TEST(EngineCli, CompareFailsOnTheDonorAfterReadingTheTarget) {
  TempDir dir;
  const fs::path target = write_project(dir / "target", {"Shot"});
  const CliRun run = run_cli({"compare", target.string(), (dir / "missing").string()});
  EXPECT_EQ(run.status, EXIT_ENGINE_FAILURE);
  EXPECT_EQ(run.out, "");
  const std::vector<std::string> lines = lines_of(run.err);
  // At least one progress line of the target and then the message; the size check also protects
  // front() and back().
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines.back(), "Pasta do projeto FMOD nao encontrada.");
  EXPECT_EQ(Json::parse(lines.front())["label"], "target");
}

TEST(EngineCli, CancelledAnalysisExitsOneWithTheCancelMarker) {
  TempDir dir;
  const fs::path project = write_project(dir / "p", {"Shot"});
  const CliRun run = run_cli({"analyze", project.string()}, /*cancelled=*/true);
  // A cancelled run shares its status with other engine failures; only the marker on standard
  // error tells them apart.
  EXPECT_EQ(run.status, EXIT_ENGINE_FAILURE);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(lines_of(run.err).back(), "FMOD_CANCELLED");
}

struct AnalyzeCase {
  const char* name;
  std::vector<std::string> options;
  std::string label;
  std::uint64_t stageCount;
  // Whether the payload has a userChanges key at all. A missing baseline is tested differently, as
  // a null value.
  bool hasUserChanges;
  bool hasBaseline;
};

// User changes need both the donor label and a full analysis: light_donor has the label, but its 3
// stages yield neither a baseline nor user changes.
const AnalyzeCase ANALYZE_CASES[] = {
    {"default_label", {}, "fmod_project", 8, false, true},
    {"target", {"--label", "target"}, "target", 8, false, true},
    {"donor_collects_dates", {"--label=donor"}, "donor", 8, true, true},
    {"light", {"--light", "--label", "output"}, "output", 3, false, false},
    {"light_donor", {"--label", "donor", "--light"}, "donor", 3, false, false},
};

class Analyze : public ::testing::TestWithParam<AnalyzeCase> {};

TEST_P(Analyze, PrintsThePayloadAndProgressLines) {
  const AnalyzeCase& c = GetParam();
  TempDir dir;
  // Enough file times for a date baseline, so that only the label decides the user changes.
  const fs::path project = write_project(dir / "p", {"Shot", "Reload"}, 600);
  std::vector<std::string> args = {"analyze", project.string()};
  args.insert(args.end(), c.options.begin(), c.options.end());
  const CliRun run = run_cli(args);
  ASSERT_EQ(run.status, EXIT_OK) << run.err;

  // The whole document is a single line, so a reader can take it line by line.
  ASSERT_EQ(lines_of(run.out).size(), 1u);
  const Json payload = Json::parse(run.out);
  EXPECT_EQ(payload["label"], c.label);
  EXPECT_EQ(payload["summary"]["eventCount"], 2);
  EXPECT_TRUE(payload["events"].contains("Weapons/Shot"));
  EXPECT_TRUE(payload["events"].contains("Weapons/Reload"));
  EXPECT_EQ(payload.contains("userChanges"), c.hasUserChanges);
  EXPECT_EQ(!payload["baseline"].is_null(), c.hasBaseline);

  const std::vector<std::string> lines = lines_of(run.err);
  ASSERT_FALSE(lines.empty());
  // Overwritten by each record, so only the last one's percentage is tested, against a lower bound
  // and not an exact value.
  std::uint64_t last_overall = 0;
  for (const std::string& line : lines) {
    const Json record = Json::parse(line);
    EXPECT_EQ(record["workflow"], "analysis");
    EXPECT_EQ(record["label"], c.label);
    EXPECT_EQ(record["stageCount"], c.stageCount);
    last_overall = record["overallPercent"].get<std::uint64_t>();
  }
  // The last record must belong to the final stage, so stageIndex reaches stageCount itself: 8 of
  // 8, or 3 of 3 for a light run.
  EXPECT_EQ(Json::parse(lines.back())["stageIndex"], c.stageCount);
  EXPECT_GE(last_overall, 87u);
}

INSTANTIATE_TEST_SUITE_P(EngineCli, Analyze, ::testing::ValuesIn(ANALYZE_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(EngineCli, ComparePrintsTheComparisonOfTargetAndDonor) {
  TempDir dir;
  // Shot is in both projects, Reload only in the target and Empty only in the donor, which gives
  // the count of one in each summary field checked below.
  const fs::path target = write_project(dir / "new", {"Shot", "Reload"});
  const fs::path donor = write_project(dir / "old", {"Shot", "Empty"});
  const CliRun run = run_cli({"compare", target.string(), donor.string()});
  ASSERT_EQ(run.status, EXIT_OK) << run.err;

  const Json comparison = Json::parse(run.out);
  const Json& summary = comparison["summary"];
  EXPECT_EQ(summary["commonEvents"], 1);
  EXPECT_EQ(summary["targetOnlyEvents"], 1);
  EXPECT_EQ(summary["donorOnlyEvents"], 1);
  EXPECT_EQ(summary["commonSameGuid"], 1);
  EXPECT_EQ(comparison["targetOnlySamples"][0]["path"], "Weapons/Reload");
  EXPECT_EQ(comparison["donorOnlySamples"][0]["path"], "Weapons/Empty");

  // The target is read first, then the donor; each side keeps its own label.
  std::vector<std::string> labels;
  for (const std::string& line : lines_of(run.err)) {
    const std::string label = Json::parse(line)["label"];
    // Only a change of label is recorded, so target, target, donor becomes target, donor. If the
    // two sides' records were interleaved, a label would come back and the comparison would fail.
    if (labels.empty() || labels.back() != label) labels.push_back(label);
  }
  EXPECT_EQ(labels, (std::vector<std::string>{"target", "donor"}));
}

TEST(EngineCli, UnknownScopeOrSelectionModeIsACommandLineFault) {
  TempDir dir;
  const fs::path target = write_project(dir / "new", {"Shot", "Reload"});
  const fs::path donor = write_project(dir / "old", {"Shot", "Empty"});
  // The selection is accepted as an object with a mode field or as an array with the mode in
  // fourth place. Each form gets a near miss: "bank" lacks its last letter, and "Banks" differs
  // from "banks" only by a capital.
  write_file(dir / "bank.json", R"({"mode":"bank","bankIds":["Master"]})");
  write_file(dir / "Banks.json", R"([["x"], null, null, "Banks"])");
  const std::string t = target.string();
  const std::string d = donor.string();
  const std::string output = (dir / "out").string();
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const std::string scopes = "must be changes|audio_table|aggressive";
  const std::string modes = "must be all|event_folders|banks";
  const Case cases[] = {
      {{"plan", t, d, "--scope", "chanegs"}, "tolvaric-engine plan: option --scope " + scopes},
      {{"plan", t, d, "--scope="}, "tolvaric-engine plan: option --scope " + scopes},
      {{"apply", t, d, "--mode", "direct", "--scope", "Changes"},
       "tolvaric-engine apply: option --scope " + scopes},
      {{"plan", t, d, "--selection", (dir / "bank.json").string()},
       "tolvaric-engine plan: " + (dir / "bank.json").string() + ": selection mode \"bank\" " +
           modes},
      {{"apply", t, d, "--mode", "copy", "--output", output, "--selection",
        (dir / "Banks.json").string()},
       "tolvaric-engine apply: " + (dir / "Banks.json").string() + ": selection mode \"Banks\" " +
           modes},
  };
  // One case asks for a direct apply, which writes into the target itself. The bytes of an event
  // are kept to show that the fault stops the run before it changes anything.
  const auto target_before = testing::read_file(target / "Metadata/Event/{Shot}.xml");
  for (const Case& c : cases) {
    // The fourth argument is the first option, so every case here needs at least four arguments.
    SCOPED_TRACE(c.args[3]);
    const CliRun run = run_cli(c.args);
    EXPECT_EQ(run.status, EXIT_USAGE) << run.err;
    EXPECT_EQ(run.out, "");
    const std::vector<std::string> lines = lines_of(run.err);
    // Needed before the next index: with fewer than two lines the unsigned size() - 2 would wrap
    // round.
    ASSERT_GE(lines.size(), 2u) << run.err;
    EXPECT_EQ(lines[lines.size() - 2], c.message);
    // The message comes second to last and the usage of the subcommand in use comes last.
    EXPECT_TRUE(lines.back().starts_with("usage: tolvaric-engine " + c.args[0])) << lines.back();
  }
  // The copy apply with the bad selection must not even create its output folder.
  EXPECT_FALSE(fs::exists(dir / "out"));
  EXPECT_EQ(testing::read_file(target / "Metadata/Event/{Shot}.xml"), target_before);
}

TEST(EngineCli, ChangesWithoutABaseVersionSaysThatItBringsEverything) {
  // Two small projects: far too few file times for a base version in the donor.
  TempDir dir;
  const fs::path target = write_project(dir / "new", {"Shot"});
  const fs::path donor = write_project(dir / "old", {"Shot", "Mine"});
  const std::string note = "scope \"changes\" brings everything that differs";
  struct Case {
    std::string scope;
    bool told;
  };
  // The aggressive scope brings everything by definition, so it serves as the control: the same
  // projects, but no note.
  for (const Case& c : {Case{"changes", true}, Case{"aggressive", false}}) {
    SCOPED_TRACE(c.scope);
    const CliRun run = run_cli({"plan", target.string(), donor.string(), "--scope", c.scope});
    ASSERT_EQ(run.status, EXIT_OK) << run.err;
    // The requested scope is still reported as "changes"; onlyChanges is what shows that the plan
    // was not narrowed.
    EXPECT_EQ(Json::parse(run.out)["summary"]["onlyChanges"], false);
    EXPECT_EQ(Json::parse(run.out)["summary"]["scope"], c.scope);
    bool told = false;
    for (const std::string& line : lines_of(run.err)) {
      // Progress records are JSON objects and start with a brace; what remains must be messages
      // that carry the program and subcommand.
      if (line.starts_with("{")) continue;
      EXPECT_TRUE(line.starts_with("tolvaric-engine plan: ")) << line;
      told = told || line.find(note) != std::string::npos;
    }
    EXPECT_EQ(told, c.told) << run.err;
  }
}

TEST(EngineCli, HelpListsTheScopesAndEveryDefault) {
  const CliRun run = run_cli({"--help"});
  ASSERT_EQ(run.status, EXIT_OK);
  // Each text is searched for separately, so their order in the help is free. "changes (" and
  // "audio_table (" stop at the bracket, which leaves the wording of those descriptions open.
  for (const char* expected :
       {"tolvaric-engine plan TARGET DONOR [--scope changes|audio_table|aggressive] "
        "[--selection SELECTION]",
        "tolvaric-engine apply TARGET DONOR --mode copy|direct [--output OUTPUT] "
        "[--scope changes|audio_table|aggressive] [--selection SELECTION]",
        "--label: fmod_project", "--scope: aggressive", "--output: none; required by --mode copy",
        "--selection: none (every event, mode all)", "scopes: changes (", "audio_table (",
        "aggressive (everything that differs)"}) {
    EXPECT_NE(run.out.find(expected), std::string::npos) << expected << "\n" << run.out;
  }
  // Each subcommand's own help carries its defaults too.
  const CliRun plan_help = run_cli({"plan", "--help"});
  EXPECT_EQ(plan_help.status, EXIT_OK);
  EXPECT_NE(plan_help.out.find("--scope: aggressive"), std::string::npos) << plan_help.out;
}

// The program itself: status, and the JSON document alone on standard output.
TEST(EngineCliProgram, SeparatesDocumentFromProgressAndMessages) {
  TempDir dir;
  const fs::path project = write_project(dir / "p", {"Shot"});
  const fs::path program = fs::path(TOLVARIC_BINARY_DIR) / "tools" / "tolvaric-engine";
  ASSERT_TRUE(fs::exists(program)) << program;
  // Paths are put in single quotes for the shell, so spaces in them are kept. Each run overwrites
  // the out and err files, so they must be read before the next one.
  auto run = [&](const std::string& args) {
    const std::string command = "'" + program.string() + "' " + args + " >'" +
                                (dir / "out").string() + "' 2>'" + (dir / "err").string() + "'";
    const int raw = std::system(command.c_str());
    // A shell that did not exit normally gives -1, which matches none of the expected statuses.
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  };

  // The statuses are written as plain numbers here, 0, 1 and 2, since those are what a calling
  // process sees.
  EXPECT_EQ(run("analyze '" + project.string() + "' --label donor"), 0);
  EXPECT_EQ(Json::parse(testing::read_file(dir / "out"))["label"], "donor");
  for (const std::string& line : lines_of(testing::read_file(dir / "err"))) {
    EXPECT_TRUE(Json::accept(line)) << line;
  }

  EXPECT_EQ(run("analyze '" + (dir / "missing").string() + "'"), 1);
  EXPECT_EQ(testing::read_file(dir / "out"), "");
  // The entire error output is compared, so a missing folder must fail before any progress line is
  // printed.
  EXPECT_EQ(testing::read_file(dir / "err"), "Pasta do projeto FMOD nao encontrada.\n");

  EXPECT_EQ(run("compare '" + project.string() + "'"), 2);
  EXPECT_EQ(testing::read_file(dir / "out"), "");
}

// A one-command run starts itself again with its C library settings (huge pages, the cache of
// thread stacks), unless its environment already names them: either way the document, the
// progress and the status are the same.
TEST(EngineCliProgram, GivesTheSameRunWhetherOrNotItStartsAgain) {
  TempDir dir;
  const fs::path project = write_project(dir / "p", {"Shot", "Hit"});
  const fs::path program = fs::path(TOLVARIC_BINARY_DIR) / "tools" / "tolvaric-engine";
  ASSERT_TRUE(fs::exists(program)) << program;
  // Holds the text itself and not the paths, because the next run overwrites both files.
  struct Run {
    int status;
    std::string out;
    std::string err;
  };
  // The environment text goes straight to env: "-u NAME" removes a variable and "NAME=value" sets
  // it, for this run only.
  auto run = [&](const std::string& environment, const std::string& args) {
    const std::string command = "env " + environment + " '" + program.string() + "' " + args +
                                " <'" + (dir / "in").string() + "' >'" + (dir / "out").string() +
                                "' 2>'" + (dir / "err").string() + "'";
    const int raw = std::system(command.c_str());
    return Run{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, testing::read_file(dir / "out"),
               testing::read_file(dir / "err")};
  };
  // Must exist before the first run, since the shell does not start the program when it cannot
  // open the input file.
  testing::write_file(dir / "in", "");
  const std::string analyze = "analyze '" + project.string() + "' --label donor";
  // Three starting points: the variable absent, both settings already named, and the variable
  // present but naming only an unrelated setting.
  const Run again = run("-u GLIBC_TUNABLES", analyze);
  const Run once =
      run("GLIBC_TUNABLES=glibc.malloc.hugetlb=0:glibc.pthread.stack_cache_size=0", analyze);
  const Run other = run("GLIBC_TUNABLES=glibc.malloc.arena_max=4", analyze);
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(Json::parse(again.out)["label"], "donor");
  // The progress is compared byte for byte too, so a field that varies between runs, such as an
  // elapsed time, would break this test.
  for (const Run* compared : {&once, &other}) {
    EXPECT_EQ(compared->status, again.status);
    EXPECT_EQ(compared->out, again.out);
    EXPECT_EQ(compared->err, again.err);
  }
  // The failing path with the variable absent: the message must appear exactly once, with nothing
  // added by starting again.
  EXPECT_EQ(run("-u GLIBC_TUNABLES", "analyze '" + (dir / "missing").string() + "'").err,
            "Pasta do projeto FMOD nao encontrada.\n");
}

}  // namespace
}  // namespace tolvaric::engine_cli::engine_cli_tests
