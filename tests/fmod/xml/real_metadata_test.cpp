// The text model on every metadata file of the real FMOD Studio projects.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "common/test_support.h"
#include "fmod/xml/pattern_cache.h"
#include "fmod/xml/regex_match.h"
#include "fmod/xml/xml_object.h"
#include "fmod/xml/xml_patterns.h"
#include "fmod/xml/xml_readers.h"
#include "support/unicode.h"

namespace tolvaric::fmod {
namespace {

namespace fs = std::filesystem;

std::vector<fs::path> metadata_xml_files(const fs::path& project) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(project / "Metadata")) {
    if (!entry.is_regular_file()) continue;
    if (to_lower_unicode(path_to_text_lossy(entry.path().filename())).ends_with(".xml")) {
      files.push_back(entry.path());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<fs::path> real_projects() {
  std::vector<fs::path> projects;
  for (const auto& entry : fs::directory_iterator(testing::real_fixtures_root())) {
    if (fs::is_directory(entry.path() / "Metadata")) projects.push_back(entry.path());
  }
  std::sort(projects.begin(), projects.end());
  return projects;
}

TEST(RealMetadata, EveryFileHasObjectsWithClassAndIdAndFilesAreNamedByTheirObject) {
  TOLVARIC_REQUIRE_REAL_FIXTURES();
  const std::set<std::string> named_by_id = {"Event", "AudioFile", "EncodingSetting", "Asset"};
  const std::vector<fs::path> projects = real_projects();
  ASSERT_EQ(projects.size(), 4u);
  for (const fs::path& project : projects) {
    const std::vector<fs::path> files = metadata_xml_files(project);
    ASSERT_FALSE(files.empty()) << project;
    for (const fs::path& file : files) {
      SCOPED_TRACE(file.string());
      const std::string text = decode_utf8_lossy(testing::read_file(file));
      const std::vector<XmlObject> objects = parse_objects(text);
      ASSERT_FALSE(objects.empty());
      for (const XmlObject& object : objects) {
        EXPECT_FALSE(object.class_name.empty());
        EXPECT_FALSE(object.id.empty());
      }
      const std::string folder = file.parent_path().filename().string();
      if (file.parent_path().parent_path().filename() == "Metadata" && named_by_id.count(folder)) {
        EXPECT_EQ(objects.front().id, file.stem().string());
      }
    }
  }
}

// The fast forms must give exactly what the exact expressions give on what FMOD Studio writes.
TEST(RealMetadata, FastFormsAgreeWithTheExactExpressions) {
  TOLVARIC_REQUIRE_REAL_FIXTURES();
  const char* names[] = {"banks", "folder", "audioFile", "output", "modules"};
  std::size_t objects_seen = 0;
  for (const fs::path& project : real_projects()) {
    for (const fs::path& file : metadata_xml_files(project)) {
      SCOPED_TRACE(file.string());
      const std::string text = decode_utf8_lossy(testing::read_file(file));
      const std::vector<XmlObject> fast = parse_objects(text);
      const std::vector<XmlObject> exact = parse_objects_with_object_regex(text);
      ASSERT_EQ(fast.size(), exact.size());
      for (std::size_t i = 0; i < fast.size(); ++i) {
        ASSERT_EQ(fast[i].class_name.data(), exact[i].class_name.data());
        ASSERT_EQ(fast[i].id, exact[i].id);
        ASSERT_EQ(fast[i].body, exact[i].body);
      }
      objects_seen += fast.size();
      for (const char* name : names) {
        std::vector<std::string> expected;
        for_each_match(*relationship_body_regex(name), text, [&](const RegexMatch& block) {
          for_each_match(destination_regex(), block.groups[1], [&](const RegexMatch& d) {
            if (!d.groups[1].empty()) expected.emplace_back(d.groups[1]);
          });
        });
        ASSERT_EQ(relationship_destinations(text, name), expected) << name;
      }
    }
  }
  EXPECT_GT(objects_seen, 10000u);
}

}  // namespace
}  // namespace tolvaric::fmod
