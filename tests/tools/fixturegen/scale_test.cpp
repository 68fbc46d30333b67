// Scale projects: the counts of the game's project, realistic file sizes, and a written project
// whose files agree with those counts. The full game-scale write lives in bench/.

#include "fixturegen/scale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "common/test_support.h"
#include "fixturegen/project_render.h"
#include "tools/fixturegen/fixture_reading.h"

namespace tolvaric::fixturegen {
namespace {

namespace fs = std::filesystem;

TEST(ScaleDef, GameScaleHasTheGamesCounts) {
  const ProjectDef def = make_scale_def(1.0, 3);
  const ScaleCounts c = count_def(def);
  EXPECT_EQ(c.events, kGameEvents);
  EXPECT_EQ(c.audio_files, kGameAudioFiles);
  EXPECT_EQ(c.audio_tables, kGameAudioTables);
  EXPECT_EQ(c.table_files, kGameAudioTables * kGameTableFilesPerTable);
  EXPECT_EQ(c.asset_files, kGameAudioFiles + c.table_files);
  EXPECT_GT(c.nested_events, 0u);
  EXPECT_GT(c.programmer_events, 0u);

  // Every AudioFile is used by exactly one SingleSound and has its own asset file.
  std::set<std::string> audio_ids, used, assets;
  for (const auto& a : def.audio_files) {
    audio_ids.insert(a.id);
    // insert() reports false when the path is already in the set, so two AudioFiles that share an
    // asset fail here.
    EXPECT_TRUE(assets.insert("Assets/" + a.asset_path).second) << a.asset_path;
  }
  std::size_t refs = 0;
  for (const auto& e : def.events) {
    refs += e.audio_file_ids.size();
    used.insert(e.audio_file_ids.begin(), e.audio_file_ids.end());
  }
  // The total and the set together prove one use per file. With files a, b and c, the uses a, b, b
  // have the right total but miss c, while a, b, c, c cover the set but total 4.
  EXPECT_EQ(refs, kGameAudioFiles);
  EXPECT_EQ(used, audio_ids);
  std::set<std::string> data_paths;
  for (const auto& f : def.data_files)
    data_paths.insert(f.path);
  for (const auto& a : assets)
    EXPECT_TRUE(data_paths.contains(a)) << a;

  // Every programmer key names a file of an AudioTable source folder.
  std::set<std::string> keys;
  for (const auto& f : def.data_files) {
    if (!f.path.starts_with("Assets/VO/")) continue;
    // "Assets/VO/" is 10 characters long, so the search from index 10 finds the slash after the
    // table's folder. A path such as Assets/VO/en/sub/line_09.wav is cut after index 12 to
    // sub/line_09.wav, and dropping the extension gives the key sub/line_09. Subfolders are thus
    // part of a key.
    std::string rel = f.path.substr(f.path.find('/', 10) + 1);
    keys.insert(rel.substr(0, rel.rfind('.')));
  }
  for (const auto& e : def.events) {
    for (const auto& k : e.programmer_keys)
      EXPECT_TRUE(keys.contains(k)) << k;
  }
}

TEST(ScaleDef, TenTimesScalesEveryCount) {
  // Both defs use the same seed, so the scale is the one input that differs.
  const ScaleCounts one = count_def(make_scale_def(1.0, 3));
  const ScaleCounts ten = count_def(make_scale_def(10.0, 3));
  EXPECT_EQ(ten.events, 10 * one.events);
  EXPECT_EQ(ten.audio_files, 10 * one.audio_files);
  EXPECT_EQ(ten.audio_tables, 10 * one.audio_tables);
  EXPECT_EQ(ten.table_files, 10 * one.table_files);
  // Placeholder assets keep the ten-times project near 2 GB on disk.
  EXPECT_LT(ten.asset_bytes, 1500ull * 1024 * 1024);
}

TEST(ScaleDef, MetadataFilesHaveRealisticSizes) {
  // Real event files: medians of 5.4 to 7.5 KB, a tail to 90 KB; AudioFile files about 600 B.
  const ProjectDef def = make_scale_def(0.1, 9);
  std::vector<std::size_t> events, audio;
  // The files are rendered in memory from the plan, so sizes can be measured without writing a
  // project to disk.
  for (const auto& job : plan_files(def)) {
    if (job.kind == FileKind::kEvent) events.push_back(render_file(def, job).size());
    if (job.kind == FileKind::kAudioFile) audio.push_back(render_file(def, job).size());
  }
  // After sorting, front() is the smallest file, the element at size() / 2 the median and back()
  // the largest, which the limits below rely on.
  std::sort(events.begin(), events.end());
  std::sort(audio.begin(), audio.end());
  EXPECT_GE(events.front(), 4000u);
  EXPECT_GE(events[events.size() / 2], 5000u);
  EXPECT_LE(events[events.size() / 2], 10000u);
  EXPECT_GE(events.back(), 30000u);
  EXPECT_GE(audio[audio.size() / 2], 500u);
  EXPECT_LE(audio[audio.size() / 2], 800u);
}

TEST(ScaleProjectWrite, FilesOnDiskMatchTheCounts) {
  testing::TempDir dir;
  auto p = make_scale_project(dir / "s", 0.02, 4);
  ASSERT_TRUE(p) << p.error();
  std::size_t events = 0, audio = 0, assets = 0, pdc = 0;
  std::uint64_t asset_bytes = 0;
  const auto files = testing::list_tree(p->root);
  for (const auto& rel : files) {
    // A bool adds 1 or 0, so each line counts the paths that match.
    events += rel.starts_with("Metadata/Event/");
    audio += rel.starts_with("Metadata/AudioFile/");
    pdc += rel.starts_with(".cache/") && rel.ends_with(".pdc");
    if (rel.starts_with("Assets/")) {
      ++assets;
      asset_bytes += fs::file_size(p->root / rel);
    }
    // The write must set the time of each file, whatever its kind; a file left with the time of
    // writing would fail here.
    EXPECT_EQ(testing::mtime_ms(p->root / rel), kDefaultBaseTimeMs) << rel;
  }
  EXPECT_EQ(files.size(), p->files);
  EXPECT_EQ(events, p->counts.events);
  // The fixed number guards the case where the reported count and the written files change
  // together and still agree.
  EXPECT_EQ(events, 84u);
  EXPECT_EQ(audio, p->counts.audio_files);
  EXPECT_EQ(audio, 400u);
  EXPECT_EQ(assets, p->counts.asset_files);
  EXPECT_EQ(asset_bytes, p->counts.asset_bytes);
  EXPECT_EQ(pdc, p->counts.cache_pdc);
  EXPECT_EQ(testing::event_paths_on_disk(p->root).size(), p->counts.events);

  auto defined = testing::defined_ids(p->root);
  // A scaled-down project must still be complete: shrinking may not leave references to objects
  // that were dropped.
  for (const auto& id : testing::referenced_ids(p->root)) {
    EXPECT_TRUE(defined.contains(id)) << "dangling reference " << id;
  }
}

TEST(ScaleProjectWrite, SameSeedSameBytes) {
  testing::TempDir dir;
  ASSERT_TRUE(make_scale_project(dir / "a", 0.01, 8));
  ASSERT_TRUE(make_scale_project(dir / "b", 0.01, 8));
  const auto files = testing::list_tree(dir / "a");
  // The file lists must match before the contents are compared, so that the loop can read each
  // path in both folders.
  ASSERT_EQ(files, testing::list_tree(dir / "b"));
  // The two projects lie in folders with different names, so this also shows that no file's
  // content depends on where the project was written.
  for (const auto& rel : files) {
    ASSERT_EQ(testing::read_file(dir / "a" / rel), testing::read_file(dir / "b" / rel)) << rel;
  }
}

}  // namespace
}  // namespace tolvaric::fixturegen
