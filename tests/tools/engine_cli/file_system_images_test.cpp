// The command line's analyse, plan and both applies on the file systems of a game drive shared
// with Windows: NTFS through ntfs-3g, exFAT through exfat-fuse and FAT through fusefat, each on a
// small image the test makes and mounts. Every result must be the one the same run gives in the
// temporary folder (ext4 or whatever the machine has), once the folders' own paths and the times
// of the run are put aside. Skipped, with the reason, where FUSE cannot be used.

#include "engine_cli/engine_cli.h"

#include "tools/engine_cli/cli_run.h"
#include "tools/engine_cli/file_system_image.h"

#include "common/dated_real_pair.h"
#include "common/test_support.h"
#include "fixturegen/scenario.h"
#include "fmod/apply/apply_migration.h"
#include "fmod/apply/manifest.h"
#include "fmod/apply/undo_record.h"
#include "fmod/apply/written_content.h"
#include "fmod/mod/folder_identity.h"
#include "support/json.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tolvaric::engine_cli {
namespace {

namespace fs = std::filesystem;
using testing::ImageKind;
using testing::MountedImage;

constexpr std::uint64_t IMAGE_PAIR_SEED = 7;
constexpr int IMAGE_MEGABYTES = 48;

enum class Step { Analyse, Plan, CopyApply, DirectApply };

const char* step_name(Step step) {
  switch (step) {
    case Step::Analyse:
      return "analyse";
    case Step::Plan:
      return "plan";
    case Step::CopyApply:
      return "copy apply";
    case Step::DirectApply:
      return "direct apply";
  }
  return "?";
}

// The pairs a disk gets, and the scope its plans and applies use.
enum class Pairs {
  // The whole scenario with enough ordinary events for the old project's date baseline (and no
  // more: each brings sounds), planned with the scope that goes by the dates.
  Dated,
  // For fusefat, which refuses names that are not ASCII (the scenario has Cyrillic and Japanese
  // ones), cannot set a file's time (every file is dated when it was written, so there is no
  // baseline to hold against the other disk's) and writes slowly: the scenario without those
  // names and with few ordinary events, planned with the scope that does not look at dates.
  FatSafe,
  // A real project's newer version and its older one dated as a modder's copy with a few edits
  // (when the real projects are there), planned with the scope that goes by the dates.
  DatedReal,
};

constexpr const char* REAL_NEWER = "subnautica-mod-2024";
constexpr const char* REAL_OLDER = "subnautica-mod-2023";

int filler_events(Pairs pairs) {
  return pairs == Pairs::Dated ? 100 : 10;
}
const char* scope_of(Pairs pairs) {
  return pairs == Pairs::FatSafe ? "aggressive" : "changes";
}
const char* folder_of(Pairs pairs) {
  switch (pairs) {
    case Pairs::Dated:
      return "pair";
    case Pairs::FatSafe:
      return "fat-safe";
    case Pairs::DatedReal:
      return "real";
  }
  return "?";
}

bool is_ascii(const std::string& text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Copies a tree, keeping each file's time, without the entries whose names are not ASCII when
// `ascii_only` is set.
std::string copy_tree(const fs::path& from, const fs::path& to, bool ascii_only) {
  std::error_code error;
  fs::create_directories(to, error);
  if (error) return to.string() + ": " + error.message();
  for (const auto& entry : fs::directory_iterator(from)) {
    const std::string name = entry.path().filename().string();
    if (ascii_only && !is_ascii(name)) continue;
    if (entry.is_directory()) {
      if (std::string failed = copy_tree(entry.path(), to / name, ascii_only); !failed.empty())
        return failed;
      continue;
    }
    // By hand: the library's copy sets permissions, which fusefat does not implement.
    {
      std::ifstream in(entry.path(), std::ios::binary);
      const std::string bytes{std::istreambuf_iterator<char>(in), {}};
      std::ofstream out(to / name, std::ios::binary);
      if (!out.write(bytes.data(), static_cast<std::streamsize>(bytes.size())).flush())
        return (to / name).string() + ": cannot be written";
    }
    // Both times given: exfat-fuse drops a new modification time whose access time is left out
    // (UTIME_OMIT), as the library's last_write_time leaves it.
    struct stat metadata {};
    if (::stat(entry.path().c_str(), &metadata) != 0) return entry.path().string() + ": stat";
    const struct timespec times[2] = {metadata.st_mtim, metadata.st_mtim};
    if (::utimensat(AT_FDCWD, (to / name).c_str(), times, 0) != 0)
      return (to / name).string() + ": cannot set its time";
  }
  return {};
}

// The pair at base / folder_of(pairs), written once in `scratch` and copied from there where the
// disk cannot take the scenario as it is or the pair is not made by the generator. A disk's direct
// apply changes its new project, so it is the last step run on the pair.
std::string write_pair(const fs::path& base, Pairs pairs, const fs::path& scratch) {
  const fs::path written = (pairs == Pairs::Dated ? base : scratch) / folder_of(pairs);
  if (!fs::exists(written)) {
    if (pairs == Pairs::DatedReal) {
      testing::DatedEditOptions edits;
      edits.newerProject = testing::real_fixtures_root() / REAL_NEWER;
      const testing::DatedRealProject older =
          testing::make_dated_real_project(scratch / "real-older", REAL_OLDER, edits);
      if (older.editedEventFiles.empty()) return "the older real project was not dated";
      if (std::string failed = copy_tree(edits.newerProject, written / "target", false);
          !failed.empty())
        return failed;
      if (std::string failed = copy_tree(older.root, written / "donor", false); !failed.empty())
        return failed;
    } else {
      fixturegen::ScenarioOptions options;
      options.filler_events = filler_events(pairs);
      auto pair = fixturegen::make_scenario_pair(written, IMAGE_PAIR_SEED, options);
      if (!pair) return pair.error();
    }
  }
  if (pairs == Pairs::Dated) return {};
  return copy_tree(written, base / folder_of(pairs), pairs == Pairs::FatSafe);
}

std::vector<std::string> step_arguments(Step step, const fs::path& base, Pairs pairs) {
  const std::string scope = scope_of(pairs);
  const fs::path pair = base / folder_of(pairs);
  const std::string target = (pair / "target").string();
  const std::string donor = (pair / "donor").string();
  const std::string output = (base / (std::string("out-") + folder_of(pairs))).string();
  switch (step) {
    case Step::Analyse:
      return {"analyze", donor, "--label", "donor"};
    case Step::Plan:
      return {"plan", target, donor, "--scope", scope};
    case Step::CopyApply:
      return {"apply", target, donor, "--mode", "copy", "--output", output, "--scope", scope};
    case Step::DirectApply:
      return {"apply", target, donor, "--mode", "direct", "--scope", scope};
  }
  return {};
}

// Times of the run (stamps in ids, folder names and fields) and the disk's own folder.
const std::regex& run_stamp() {
  static const std::regex stamp(R"(\d{4}-\d\d-\d\dT\d\d[:-]\d\d[:-]\d\d([.-]\d{3})?Z)");
  return stamp;
}

std::string normalised_text(std::string text, const std::string& base) {
  for (std::size_t at; (at = text.find(base)) != std::string::npos;)
    text.replace(at, base.size(), "<disk>");
  return std::regex_replace(text, run_stamp(), "<time>");
}

Json normalised(const Json& value, const std::string& base) {
  if (value.is_string()) return normalised_text(value.get<std::string>(), base);
  if (value.is_array()) {
    Json out = Json::array();
    for (const Json& item : value)
      out.push_back(normalised(item, base));
    return out;
  }
  if (!value.is_object()) return value;
  Json out = Json::object();
  for (auto it = value.begin(); it != value.end(); ++it) {
    out[normalised_text(it.key(), base)] = normalised(it.value(), base);
  }
  return out;
}

std::string bytes_of(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// A direct apply's undo record holds the size and hash of every file the apply wrote, the
// manifest among them; the manifest holds the disk's own paths, so its size and hash differ from
// disk to disk. They are kept as whether they are those of the manifest now in the project: every
// other file's are compared as they are.
std::string undo_record_kept(const std::string& text, const fs::path& project,
                             const std::string& base) {
  Json record = Json::parse(text);
  for (const char* list : {"overwrites", "creates"}) {
    for (Json& entry : record[list]) {
      const std::string path = entry["path"].get<std::string>();
      if (!path.starts_with(fmod::DIRECT_MANIFEST_FILE_PREFIX)) continue;
      const fmod::WrittenContent manifest = fmod::content_of_bytes(bytes_of(project / path));
      Json written = Json::array();
      for (const Json& content : entry["written"]) {
        const bool same = content["size"].get<std::uint64_t>() == manifest.size &&
                          content["hash"].get<std::string>() == manifest.hash;
        written.push_back(same ? "the manifest in the project" : content.dump());
      }
      entry["written"] = std::move(written);
    }
  }
  return normalised(record, base).dump(2);
}

// Every file below a folder with its bytes (as size and digest), by path relative to it; the run's
// stamps put aside in the paths and in the manifest's text.
std::map<std::string, std::string> tree_of(const fs::path& root, const std::string& base) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    const std::string relative = normalised_text(entry.path().lexically_relative(root), base);
    const std::string bytes = bytes_of(entry.path());
    std::string kept = bytes;
    if (entry.path().filename().native() == fmod::UNDO_RECORD_FILE_NAME) {
      kept = undo_record_kept(bytes, root, base);
    } else if (relative.ends_with(".json")) {
      kept = normalised_text(bytes, base);
    }
    // Size and a digest of the bytes: a difference names the file without printing it.
    files[relative] = std::to_string(kept.size()) + " bytes, digest " +
                      std::to_string(std::hash<std::string>{}(kept));
  }
  return files;
}

std::set<std::string> listing_of(const fs::path& root) {
  std::set<std::string> paths;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    paths.insert(entry.path().lexically_relative(root).string());
  return paths;
}

struct StepResult {
  int status = -1;
  Json printed;
  std::map<std::string, std::string> applied_tree;
};

StepResult run_step(Step step, const fs::path& base, Pairs pairs) {
  const CliRun run = run_cli(step_arguments(step, base, pairs));
  StepResult result;
  result.status = run.status;
  const std::string base_text = base.string();
  if (run.status != EXIT_OK) {
    // The error, without the progress lines before it.
    std::string last;
    std::istringstream lines(run.err);
    for (std::string line; std::getline(lines, line);) {
      if (!line.empty() && !line.starts_with("{")) last = line;
    }
    result.printed = normalised_text(last, base_text);
    return result;
  }
  const Json printed = Json::parse(run.out);
  result.printed = normalised(printed, base_text);
  if (step == Step::CopyApply || step == Step::DirectApply) {
    result.applied_tree = tree_of(printed["appliedProjectPath"].get<std::string>(), base_text);
  }
  return result;
}

class FileSystemImages : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { dir_ = new testing::TempDir(); }
  static void TearDownTestSuite() {
    images_.clear();
    ext_results_.clear();
    delete dir_;
    dir_ = nullptr;
  }

  // The mounted image of a kind with the pair written onto it, each made on first use; the
  // reason the image cannot be had otherwise.
  static std::expected<fs::path, std::string> image(ImageKind kind, Pairs pairs) {
    auto found = images_.find(kind);
    if (found == images_.end()) {
      const fs::path folder = dir_->path() / testing::image_kind_name(kind);
      fs::create_directories(folder);
      auto made = MountedImage::make(kind, folder, IMAGE_MEGABYTES);
      Mounted mounted;
      if (made) {
        mounted.image = std::move(*made);
      } else {
        mounted.skip = made.error();
      }
      found = images_.emplace(kind, std::move(mounted)).first;
    }
    Mounted& mounted = found->second;
    if (!mounted.skip.empty()) return std::unexpected(mounted.skip);
    if (!mounted.written.contains(pairs)) {
      mounted.written.insert(pairs);
      EXPECT_EQ(write_pair(mounted.image->root(), pairs, scratch()), "")
          << "writing the pair onto the image";
    }
    return mounted.image->root();
  }

  static fs::path scratch() { return dir_->path() / "scratch"; }

  // The step's result in the temporary folder on the same pair. Every step is run there at once,
  // in order, so that the direct apply comes after the steps that read the pair as it was
  // written, whichever rows run.
  static const StepResult& ext_result(Pairs pairs, Step step) {
    if (!ext_results_.contains({pairs, step})) {
      const fs::path base = dir_->path() / "ext";
      EXPECT_EQ(write_pair(base, pairs, scratch()), "");
      for (Step each : {Step::Analyse, Step::Plan, Step::CopyApply, Step::DirectApply})
        ext_results_[{pairs, each}] = run_step(each, base, pairs);
    }
    return ext_results_[{pairs, step}];
  }

  struct Mounted {
    std::unique_ptr<MountedImage> image;
    std::string skip;
    std::set<Pairs> written;
  };
  static testing::TempDir* dir_;
  static std::map<ImageKind, Mounted> images_;
  static std::map<std::pair<Pairs, Step>, StepResult> ext_results_;
};

testing::TempDir* FileSystemImages::dir_ = nullptr;
std::map<ImageKind, FileSystemImages::Mounted> FileSystemImages::images_;
std::map<std::pair<Pairs, Step>, StepResult> FileSystemImages::ext_results_;

TEST_F(FileSystemImages, EveryStepGivesOnTheImageWhatItGivesInTheTemporaryFolder) {
  struct Row {
    ImageKind kind;
    Pairs pairs;
    Step step;
    // Set for a row that is known to fail for a fault being mended elsewhere.
    const char* pending = nullptr;
  };
  // fusefat mangles long names when a folder's freed entries are taken again (a plain remove and
  // create of "{uuid}.xml"-long names in a folder of a few dozen leaves a cut-off name behind), and
  // a direct apply replaces every file it writes through such names.
  const char* fusefat_names =
      "fusefat mangles long names written into a folder's freed entries, which a direct apply's "
      "renames do";
  // A pair's direct apply changes it, so it comes after the pair's other rows on that disk.
  std::vector<Row> rows;
  for (ImageKind kind : {ImageKind::Ntfs, ImageKind::Exfat}) {
    for (Pairs pairs : {Pairs::Dated, Pairs::DatedReal}) {
      rows.push_back({kind, pairs, Step::Analyse});
      rows.push_back({kind, pairs, Step::Plan});
      rows.push_back({kind, pairs, Step::CopyApply});
      rows.push_back({kind, pairs, Step::DirectApply});
    }
  }
  rows.push_back({ImageKind::Fat, Pairs::FatSafe, Step::Plan});
  rows.push_back({ImageKind::Fat, Pairs::FatSafe, Step::DirectApply, fusefat_names});
  const bool real_projects = !testing::real_fixtures_root().empty();
  // The real pair takes most of the test's time; the sanitizer builds leave it out.
  const char* slow = std::getenv("TOLVARIC_SLOW_TESTS");
  const bool slow_tests = !(slow && std::string_view(slow) == "0");

  std::vector<std::string> skipped;
  bool any_ran = false;
  for (const Row& row : rows) {
    const std::string name = std::string(testing::image_kind_name(row.kind)) + " " +
                             folder_of(row.pairs) + " " + step_name(row.step);
    SCOPED_TRACE(name);
    if (row.pending) {
      skipped.push_back(name + ": " + row.pending);
      continue;
    }
    if (row.pairs == Pairs::DatedReal && !real_projects) {
      skipped.push_back(name + ": the real FMOD Studio projects are not next to the repository");
      continue;
    }
    if (row.pairs == Pairs::DatedReal && !slow_tests) {
      skipped.push_back(name + ": TOLVARIC_SLOW_TESTS=0");
      continue;
    }
    const auto root = image(row.kind, row.pairs);
    if (!root) {
      skipped.push_back(name + ": " + root.error());
      continue;
    }
    any_ran = true;
    const StepResult& expected = ext_result(row.pairs, row.step);
    EXPECT_EQ(expected.status, EXIT_OK) << expected.printed;
    const StepResult got = run_step(row.step, *root, row.pairs);
    EXPECT_EQ(got.status, EXIT_OK) << got.printed;
    EXPECT_EQ(got.printed, expected.printed);
    EXPECT_EQ(got.applied_tree, expected.applied_tree);
  }
  std::string reasons;
  for (const std::string& line : skipped)
    reasons += "\n  " + line;
  if (!any_ran) GTEST_SKIP() << "no row could run:" << reasons;
  if (!reasons.empty()) std::cout << "[ not run  ] rows:" << reasons << '\n';
}

TEST_F(FileSystemImages, WhereTheFileSystemFoldsCaseTwoSpellingsOfANameAreOneFolder) {
  // exfat-fuse and fusefat find "TARGET" for "target" and give each spelling an inode of its own.
  struct Row {
    ImageKind kind;
    const char* name;
    std::vector<std::string> args;  // "@" stands for the pair's folder on the image
    std::string message;
  };
  const std::string same(fmod::SAME_PROJECT_ERROR);
  const std::string inside(fmod::OUTPUT_INSIDE_PROJECT_ERROR);
  std::vector<Row> rows;
  for (ImageKind kind : {ImageKind::Exfat, ImageKind::Fat}) {
    rows.push_back({kind,
                    "new project in capitals, old project as stored",
                    {"apply", "@/TARGET", "@/target", "--mode", "direct"},
                    same});
    rows.push_back({kind,
                    "output inside the new project in capitals",
                    {"apply", "@/target", "@/donor", "--mode", "copy", "--output", "@/TARGET/out"},
                    inside});
    rows.push_back(
        {kind,
         "output inside the old project in mixed letters",
         {"apply", "@/target", "@/donor", "--mode", "copy", "--output", "@/Donor/Assets/out"},
         inside});
  }
  std::vector<std::string> skipped;
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(testing::image_kind_name(row.kind)) + ": " + row.name);
    const Pairs pairs = row.kind == ImageKind::Fat ? Pairs::FatSafe : Pairs::Dated;
    const auto root = image(row.kind, pairs);
    if (!root) {
      skipped.push_back(std::string(testing::image_kind_name(row.kind)) + ": " + root.error());
      continue;
    }
    const fs::path pair = *root / folder_of(pairs);
    std::vector<std::string> args = row.args;
    for (std::string& arg : args) {
      if (arg.starts_with("@")) arg = pair.string() + arg.substr(1);
    }
    EXPECT_TRUE(fmod::same_folder_on_disk(pair / "target", pair / "TARGET"));
    const auto before = listing_of(*root);
    const CliRun run = run_cli(args);
    EXPECT_EQ(run.status, EXIT_ENGINE_FAILURE) << run.out;
    EXPECT_NE(run.err.find(row.message), std::string::npos) << run.err;
    // Refused before anything was made: no output folder, no backups.
    EXPECT_EQ(listing_of(*root), before);
  }
  if (skipped.size() == rows.size()) GTEST_SKIP() << skipped.front();
}

}  // namespace
}  // namespace tolvaric::engine_cli
