/*
 * Checks how chosen positions in a list of user object files become copy requests, with their
 * kinds and reasons. `file_of` builds the entries in memory only; the tests then write to a
 * temporary donor folder the files they want found, since presence on disk decides whether a
 * request appears. `summary` turns requests into `Expected` rows of plain text that are compared
 * as whole lists, so order counts as well as content. A blocked path comes back as an error, while
 * a bad position throws.
 */
#include "fmod/plan/user_object_operations.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/test_support.h"
#include "fmod/mod/internal_fault.h"

namespace tolvaric::fmod {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// The stem serves as both file name and sole object id: `Group` with `{bus}` gives
// `Metadata/Group/{bus}.xml` holding `{bus}`.
UserObjectFile file_of(const std::string& kind, const std::string& stem, bool changed,
                       std::optional<std::string> asset = std::nullopt) {
  UserObjectFile file;
  file.kind = kind;
  file.relativePath = "Metadata/" + kind + "/" + stem + ".xml";
  file.objectIds = {stem};
  file.changed = changed;
  file.assetPath = std::move(asset);
  return file;
}

// What one request says, without its size.
struct Expected {
  std::string destination;
  std::string operation_kind;
  std::string source_kind;
  std::string reason;
};

std::vector<Expected> summary(const std::vector<OperationRequest>& requests) {
  std::vector<Expected> out;
  // The four values are positional and all strings, so they must follow the field order of
  // `Expected`; a swap would still compile.
  for (const auto& r : requests)
    out.push_back({r.destinationRelativePath, std::string(to_text(r.operationKind)),
                   std::string(to_text(r.sourceKind)), r.reason});
  return out;
}

// GoogleTest finds this and `PrintTo` through the namespace of `Expected`, so both must stay
// beside it.
bool operator==(const Expected& a, const Expected& b) {
  return a.destination == b.destination && a.operation_kind == b.operation_kind &&
         a.source_kind == b.source_kind && a.reason == b.reason;
}

void PrintTo(const Expected& e, std::ostream* os) {
  *os << e.destination << " " << e.operation_kind << " " << e.source_kind << " (" << e.reason
      << ")";
}

TEST(PlanUserObjectOperations, EachFileByWhatItIsToTheEvent) {
  TempDir donor;
  const std::vector<UserObjectFile> files = {
      file_of("Group", "{bus}", true),
      file_of("Event", "{nested}", false),
      file_of("Event", "{mine}", true),
      file_of("EffectPreset", "{old}", false),
      file_of("AudioFile", "{af}", false, "Assets/sfx/boom.wav"),
      file_of("AudioFile", "{silent}", true, "Assets/sfx/gone.wav"),
      file_of("VCA", "{gone}", true),
  };
  for (const auto& file : files) {
    // `{gone}` stays in the list without a file and has no row in `expected`: an absent source is
    // skipped, not an error.
    if (file.objectIds[0] != "{gone}") testing::write_file(donor / file.relativePath, "<objects/>");
  }
  // Eight bytes, the size checked below. `gone.wav` is not written, so `{silent}` yields its
  // metadata request alone.
  testing::write_file(donor / "Assets/sfx/boom.wav", "RIFF....");
  const std::string reason = std::string(CREATED_EVENT_OBJECT_REASON);

  auto requests =
      plan_user_object_operations(files, {0, 1, 2, 3, 4, 5, 6}, donor.path(), "Mods/Boom", reason);
  ASSERT_TRUE(requests.has_value()) << requests.error();
  // Seven positions give seven requests only by balance: `{af}` yields two, metadata then asset,
  // and `{gone}` none. The changed flag separates the two events, but `{af}` and `{silent}` get
  // the same metadata kind although only one is changed.
  const std::vector<Expected> expected = {
      {"Metadata/Group/{bus}.xml", "user_object", "donor_user_object", reason},
      {"Metadata/Event/{nested}.xml", "user_object", "donor_nested_event",
       std::string(NESTED_EVENT_REASON)},
      {"Metadata/Event/{mine}.xml", "user_object", "donor_user_object", reason},
      {"Metadata/EffectPreset/{old}.xml", "user_object", "donor_base_object",
       std::string(BASE_OBJECT_REASON)},
      {"Metadata/AudioFile/{af}.xml", "audiofile_metadata", "donor_audiofile_metadata",
       std::string(AUDIOFILE_METADATA_REASON)},
      {"Assets/sfx/boom.wav", "direct_asset", "donor_direct_asset",
       std::string(DIRECT_ASSET_REASON)},
      {"Metadata/AudioFile/{silent}.xml", "audiofile_metadata", "donor_audiofile_metadata",
       std::string(AUDIOFILE_METADATA_REASON)},
  };
  EXPECT_EQ(summary(*requests), expected);
  for (const auto& request : *requests) {
    EXPECT_EQ(request.eventPath, "Mods/Boom");
    EXPECT_EQ(request.sourceRelativePath, request.destinationRelativePath);
  }
  // Index 5 is `boom.wav`, the second request from position 4.
  EXPECT_EQ((*requests)[5].sourceSize, 8u);

  // The order of the positions is the order of the requests; an empty list asks for nothing.
  auto reversed = plan_user_object_operations(files, {3, 0}, donor.path(), "", reason);
  ASSERT_TRUE(reversed.has_value());
  // The first four files give one request each, so here positions and indexes into `expected`
  // agree.
  EXPECT_EQ(summary(*reversed), (std::vector<Expected>{expected[3], expected[0]}));
  EXPECT_TRUE(plan_user_object_operations(files, {}, donor.path(), "", reason)->empty());
}

TEST(PlanUserObjectOperations, ASourceReachedThroughALinkOutOfTheProjectIsTheError) {
  TempDir donor;
  TempDir outside;
  testing::write_file(outside / "{bus}.xml", "<objects/>");
  fs::create_directories(donor / "Metadata");
  // The file does exist when read through this link, so the case differs from the skipped absent
  // file above.
  fs::create_directory_symlink(outside.path(), donor / "Metadata/Group");
  const std::vector<UserObjectFile> files = {file_of("Group", "{bus}", true)};
  auto requests =
      plan_user_object_operations(files, {0}, donor.path(), "", UNUSED_USER_OBJECT_REASON);
  ASSERT_FALSE(requests.has_value());
  EXPECT_EQ(requests.error(), "Caminho fora do projeto bloqueado: Metadata/Group/{bus}.xml");
}

TEST(PlanUserObjectOperations, APositionOutsideTheIndexIsAnInternalFault) {
  TempDir donor;
  const std::vector<UserObjectFile> files = {file_of("Group", "{bus}", true)};
  // With one entry, 0 is the only valid position and 1 is the first past the end.
  EXPECT_THROW((void)plan_user_object_operations(files, {1}, donor.path(), "", ""), InternalFault);
}

}  // namespace
}  // namespace tolvaric::fmod
