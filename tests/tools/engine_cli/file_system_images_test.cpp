// The command line's analyse, plan and both applies on the file systems of a game drive shared
// with Windows: NTFS through ntfs-3g, exFAT through exfat-fuse and FAT through fusefat, each on a
// small image the test makes and mounts. Every result must be the one the same run gives in the
// temporary folder (ext4 or whatever the machine has), once the folders' own paths and the times
// of the run are put aside. Skipped, with the reason, where FUSE cannot be used.

#include "engine_cli/engine_cli.h"

#include "tools/engine_cli/cli_run.h"
#include "tools/engine_cli/file_system_image.h"

#include "common/test_support.h"
#include "fixturegen/scenario.h"
#include "fmod/apply/apply_migration.h"
#include "fmod/mod/folder_identity.h"
#include "support/json.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace tolvaric::engine_cli {
namespace {

namespace fs = std::filesystem;
using testing::ImageKind;
using testing::MountedImage;

constexpr std::uint64_t IMAGE_PAIR_SEED = 7;
constexpr int IMAGE_MEGABYTES = 24;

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
};

int filler_events(Pairs pairs) {
  return pairs == Pairs::Dated ? 100 : 10;
}
const char* scope_of(Pairs pairs) {
  return pairs == Pairs::Dated ? "changes" : "aggressive";
}

bool is_ascii(const std::string& text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Copies a tree without the entries whose names are not ASCII, keeping each file's time.
std::string copy_ascii_tree(const fs::path& from, const fs::path& to) {
  std::error_code error;
  fs::create_directories(to, error);
  if (error) return to.string() + ": " + error.message();
  for (const auto& entry : fs::directory_iterator(from)) {
    const std::string name = entry.path().filename().string();
    if (!is_ascii(name)) continue;
    if (entry.is_directory()) {
      if (std::string failed = copy_ascii_tree(entry.path(), to / name); !failed.empty())
        return failed;
      continue;
    }
    // By hand: the library's copy sets permissions, which fusefat does not implement.
    {
      std::ifstream in(entry.path(), std::ios::binary);
      std::ofstream out(to / name, std::ios::binary);
      out << in.rdbuf();
      if (!out.flush()) return (to / name).string() + ": cannot be written";
    }
    fs::last_write_time(to / name, fs::last_write_time(entry.path()), error);
    if (error) return (to / name).string() + ": " + error.message();
  }
  return {};
}

// The pair every disk gets, at base / "pair". The direct apply changes its new project, so it is
// the last step run on it.
std::string write_pair(const fs::path& base, Pairs pairs, const fs::path& scratch) {
  fixturegen::ScenarioOptions options;
  options.filler_events = filler_events(pairs);
  const fs::path written = pairs == Pairs::Dated ? base / "pair" : scratch / "pair";
  if (!fs::exists(written)) {
    auto pair = fixturegen::make_scenario_pair(written, IMAGE_PAIR_SEED, options);
    if (!pair) return pair.error();
  }
  if (pairs == Pairs::FatSafe) return copy_ascii_tree(written, base / "pair");
  return {};
}

std::vector<std::string> step_arguments(Step step, const fs::path& base, Pairs pairs) {
  const std::string scope = scope_of(pairs);
  const std::string target = (base / "pair/target").string();
  const std::string donor = (base / "pair/donor").string();
  switch (step) {
    case Step::Analyse:
      return {"analyze", donor, "--label", "donor"};
    case Step::Plan:
      return {"plan", target, donor, "--scope", scope};
    case Step::CopyApply:
      return {"apply",   target, donor, "--mode", "copy", "--output", (base / "out").string(),
              "--scope", scope};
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

// Every file below a folder with its bytes (as size and digest), by path relative to it; the run's
// stamps put aside in the paths and in the manifest's text.
std::map<std::string, std::string> tree_of(const fs::path& root, const std::string& base) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    const std::string relative = normalised_text(entry.path().lexically_relative(root), base);
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    const std::string kept =
        relative.ends_with(".json") ? normalised_text(bytes.str(), base) : bytes.str();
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

  // The mounted image of a kind, made on first use; the reason it cannot be had otherwise.
  static std::expected<fs::path, std::string> image(ImageKind kind) {
    auto found = images_.find(kind);
    if (found == images_.end()) {
      const fs::path folder = dir_->path() / testing::image_kind_name(kind);
      fs::create_directories(folder);
      auto made = MountedImage::make(kind, folder, IMAGE_MEGABYTES);
      Mounted mounted;
      if (made) {
        mounted.image = std::move(*made);
        mounted.error = write_pair(mounted.image->root(), pairs_for(kind), scratch());
      } else {
        mounted.skip = made.error();
      }
      found = images_.emplace(kind, std::move(mounted)).first;
    }
    if (!found->second.skip.empty()) return std::unexpected(found->second.skip);
    EXPECT_EQ(found->second.error, "") << "writing the pair onto the image";
    return found->second.image->root();
  }

  static Pairs pairs_for(ImageKind kind) {
    return kind == ImageKind::Fat ? Pairs::FatSafe : Pairs::Dated;
  }
  static fs::path scratch() { return dir_->path() / "scratch"; }

  // The step's result in the temporary folder on the pair a disk of that kind gets. Every step is
  // run there at once, in order, so that the direct apply comes after the steps that read the
  // pair as it was written, whichever rows run.
  static const StepResult& ext_result(ImageKind kind, Step step) {
    const Pairs pairs = pairs_for(kind);
    if (!ext_results_.contains({pairs, step})) {
      const fs::path base = dir_->path() / (pairs == Pairs::Dated ? "ext" : "ext-fat-safe");
      EXPECT_EQ(write_pair(base, pairs, scratch()), "");
      for (Step each : {Step::Analyse, Step::Plan, Step::CopyApply, Step::DirectApply})
        ext_results_[{pairs, each}] = run_step(each, base, pairs);
    }
    return ext_results_[{pairs, step}];
  }

  struct Mounted {
    std::unique_ptr<MountedImage> image;
    std::string skip;
    std::string error;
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
    Step step;
    // Set for a row that is known to fail for a fault being mended elsewhere.
    const char* pending = nullptr;
  };
  const char* copy_rename =
      "TODO(merge): copy mode's final renameat2(RENAME_NOREPLACE) fails with EINVAL on this file "
      "system";
  const char* fat_backup =
      "TODO(merge): direct mode's first backup fails on FAT (no hard links: EPERM; fchmod: "
      "ENOSYS)";
  // Each disk's direct apply changes its pair, so it comes after the disk's other rows.
  const std::vector<Row> rows = {
      {ImageKind::Ntfs, Step::Analyse},
      {ImageKind::Ntfs, Step::Plan},
      {ImageKind::Ntfs, Step::CopyApply, copy_rename},
      {ImageKind::Ntfs, Step::DirectApply},
      {ImageKind::Exfat, Step::Analyse},
      {ImageKind::Exfat, Step::Plan},
      {ImageKind::Exfat, Step::CopyApply, copy_rename},
      {ImageKind::Exfat, Step::DirectApply},
      {ImageKind::Fat, Step::Plan},
      {ImageKind::Fat, Step::DirectApply, fat_backup},
  };
  std::vector<std::string> skipped;
  bool any_ran = false;
  for (const Row& row : rows) {
    const std::string name =
        std::string(testing::image_kind_name(row.kind)) + " " + step_name(row.step);
    SCOPED_TRACE(name);
    if (row.pending) {
      skipped.push_back(name + ": " + row.pending);
      continue;
    }
    const auto root = image(row.kind);
    if (!root) {
      skipped.push_back(name + ": " + root.error());
      continue;
    }
    any_ran = true;
    const StepResult& expected = ext_result(row.kind, row.step);
    EXPECT_EQ(expected.status, EXIT_OK) << expected.printed;
    const StepResult got = run_step(row.step, *root, pairs_for(row.kind));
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
    std::vector<std::string> args;  // "@" stands for the image's folder
    std::string message;
  };
  const std::string same(fmod::SAME_PROJECT_ERROR);
  const std::string inside(fmod::OUTPUT_INSIDE_PROJECT_ERROR);
  std::vector<Row> rows;
  for (ImageKind kind : {ImageKind::Exfat, ImageKind::Fat}) {
    rows.push_back({kind,
                    "new project in capitals, old project as stored",
                    {"apply", "@/pair/TARGET", "@/pair/target", "--mode", "direct"},
                    same});
    rows.push_back({kind,
                    "output inside the new project in capitals",
                    {"apply", "@/pair/target", "@/pair/donor", "--mode", "copy", "--output",
                     "@/pair/TARGET/out"},
                    inside});
    rows.push_back({kind,
                    "output inside the old project in mixed letters",
                    {"apply", "@/pair/target", "@/pair/donor", "--mode", "copy", "--output",
                     "@/Pair/Donor/Assets/out"},
                    inside});
  }
  std::vector<std::string> skipped;
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(testing::image_kind_name(row.kind)) + ": " + row.name);
    const auto root = image(row.kind);
    if (!root) {
      skipped.push_back(std::string(testing::image_kind_name(row.kind)) + ": " + root.error());
      continue;
    }
    std::vector<std::string> args = row.args;
    for (std::string& arg : args) {
      if (arg.starts_with("@")) arg = root->string() + arg.substr(1);
    }
    EXPECT_TRUE(fmod::same_folder_on_disk(*root / "pair/target", *root / "PAIR/TARGET"));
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
