// The transplant over every event the older and newer real projects share: the result keeps the
// donor's objects and carries the target's identity, folder, banks and routing.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/test_support.h"
#include "fmod/xml/event_transplant.h"
#include "fmod/xml/transplant_record.h"
#include "fmod/xml/xml_object.h"
#include "fmod/xml/xml_readers.h"
#include "support/unicode.h"

namespace tolvaric::fmod {
namespace {

namespace fs = std::filesystem;

using Record = testing::TransplantRecord;

std::optional<XmlObject> first_of_class(const std::vector<XmlObject>& objects,
                                        std::string_view class_name) {
  for (const XmlObject& object : objects) {
    if (object.class_name == class_name) return object;
  }
  return std::nullopt;
}

std::string read_text(const fs::path& path) {
  return decode_utf8_lossy(testing::read_file(path));
}

TEST(RealTransplant, SharedEventsCarryTheTargetIdentity) {
  TOLVARIC_REQUIRE_REAL_FIXTURES();
  const std::pair<const char*, const char*> pairs[] = {
      {"pt-recreation-2023", "pt-recreation-2026"},
      {"subnautica-mod-2023", "subnautica-mod-2024"},
  };
  std::size_t transplanted = 0;
  for (const auto& [donor_name, target_name] : pairs) {
    const fs::path donor_events = testing::real_fixtures_root() / donor_name / "Metadata/Event";
    const fs::path target_events = testing::real_fixtures_root() / target_name / "Metadata/Event";
    for (const auto& entry : fs::directory_iterator(donor_events)) {
      const fs::path target_file = target_events / entry.path().filename();
      if (!fs::exists(target_file)) continue;
      SCOPED_TRACE(target_file.string());
      const std::string donor = read_text(entry.path());
      const std::string target = read_text(target_file);
      const std::vector<XmlObject> donor_objects = parse_objects(donor);
      const std::vector<XmlObject> target_objects = parse_objects(target);
      const std::optional<XmlObject> target_event = first_of_class(target_objects, "Event");
      ASSERT_TRUE(target_event.has_value());

      Record record{std::string(target_event->id), "event:/" + entry.path().stem().string(),
                    read_property_value(target_event->body, "name"), std::nullopt,
                    relationship_destinations(target_event->body, "banks")};
      const std::vector<std::string> folders =
          relationship_destinations(target_event->body, "folder");
      if (!folders.empty()) record.folderId = folders.front();

      const std::string result = transplant_event_xml(donor, target, record, {});
      ASSERT_EQ(transplant_event_xml(donor, target, record, {}), result);
      const std::vector<XmlObject> result_objects = parse_objects(result);
      ASSERT_EQ(result_objects.size(), donor_objects.size());
      bool event_seen = false;
      bool mixer_seen = false;
      for (std::size_t i = 0; i < result_objects.size(); ++i) {
        const XmlObject& got = result_objects[i];
        const XmlObject& was = donor_objects[i];
        ASSERT_EQ(got.class_name, was.class_name);
        if (got.class_name == "Event" && !event_seen) {
          event_seen = true;
          EXPECT_EQ(got.id, record.id);
          EXPECT_EQ(read_property_value(got.body, "name"), record.name);
          EXPECT_EQ(relationship_destinations(got.body, "banks"), record.banks);
          if (record.folderId) {
            EXPECT_EQ(relationship_destinations(got.body, "folder"),
                      std::vector<std::string>{*record.folderId});
          }
          continue;
        }
        EXPECT_EQ(got.id, was.id);
        if (got.class_name == "MixerInput" && !mixer_seen) {
          mixer_seen = true;
          const std::optional<std::string> target_bus = event_output_bus(target);
          const std::optional<std::string> donor_bus = event_output_bus(donor);
          if (target_bus && donor_bus) {
            EXPECT_EQ(event_output_bus(result), target_bus);
          } else {
            EXPECT_EQ(event_output_bus(result), donor_bus);
          }
          continue;
        }
        EXPECT_EQ(got.body, was.body);
      }
      ++transplanted;
    }
  }
  EXPECT_GT(transplanted, 400u);
}

}  // namespace
}  // namespace tolvaric::fmod
