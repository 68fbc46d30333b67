#include "fmod/plan/plan_registry.h"

#include "common/test_support.h"

#include <gtest/gtest.h>

namespace tolvaric::fmod {
namespace {
namespace fs = std::filesystem;
using tolvaric::testing::TempDir;
using tolvaric::testing::write_file;

OperationRequest request(std::string destination, std::string source, std::string event_path) {
  OperationRequest r;
  r.destinationRelativePath = std::move(destination);
  r.sourceRelativePath = std::move(source);
  r.eventPath = std::move(event_path);
  r.operationKind = OperationKind::DirectAsset;
  r.sourceKind = SourceKind::DonorDirectAsset;
  r.reason = "why";
  r.sourceSize = 3;
  return r;
}

TEST(SourceFileCandidate, ProbesOnlyRegularFilesInsideTheDonor) {
  TempDir dir;
  write_file(dir / "Assets/a.wav", "abcd");
  fs::create_directories(dir / "Assets/folder.wav");
  fs::create_symlink(dir / "Assets/a.wav", dir / "Assets/link.wav");

  auto found = source_file_candidate(dir.path(), "\\Assets\\a.wav", SourceKind::DonorDirectAsset);
  ASSERT_TRUE(found.has_value());
  ASSERT_TRUE(found->has_value());
  EXPECT_EQ((*found)->sourceRelativePath, "Assets/a.wav");
  EXPECT_EQ((*found)->sourceKind, SourceKind::DonorDirectAsset);
  EXPECT_EQ((*found)->sourceSize, 4u);

  auto linked = source_file_candidate(dir.path(), "Assets/link.wav", SourceKind::DonorDirectAsset);
  ASSERT_TRUE(linked && *linked);
  EXPECT_EQ((*linked)->sourceSize, 4u);

  for (const char* none : {"Assets/missing.wav", "Assets/folder.wav"}) {
    auto result = source_file_candidate(dir.path(), none, SourceKind::DonorDirectAsset);
    ASSERT_TRUE(result.has_value()) << none;
    EXPECT_FALSE(result->has_value()) << none;
  }
  auto outside = source_file_candidate(dir.path(), "/../x.wav", SourceKind::DonorDirectAsset);
  ASSERT_FALSE(outside.has_value());
  EXPECT_EQ(outside.error(), "Caminho fora do projeto bloqueado: ../x.wav");
}

TEST(AddPlanOperation, MergesEventPathsOfTheSameSource) {
  TempDir dir;
  PlanBuildContext context;
  context.targetRoot = dir.path();
  ASSERT_EQ(add_plan_operation(context, request("Assets/a.wav", "Assets/a.wav", "P1")), true);
  ASSERT_EQ(add_plan_operation(context, request("Assets\\a.wav", "Assets/a.wav", "P2")), true);
  ASSERT_EQ(add_plan_operation(context, request("/./Assets/a.wav", "Assets/a.wav", "P1")), true);
  ASSERT_EQ(add_plan_operation(context, request("Assets/x/../a.wav", "Assets/a.wav", "")), true);
  ASSERT_EQ(context.operations.size(), 1u);
  const PlanOperation& op = context.operations.begin()->second;
  EXPECT_EQ(op.destinationRelativePath, "Assets/a.wav");
  EXPECT_EQ(op.eventPaths, (std::vector<std::string>{"P1", "P2"}));
  EXPECT_TRUE(context.skipped.empty());
}

TEST(AddPlanOperation, RefusesASecondSourceAsAConflict) {
  TempDir dir;
  PlanBuildContext context;
  context.targetRoot = dir.path();
  OperationRequest first = request("Assets/a.wav", "Assets/a.wav", "P1");
  first.programmerKey = "first";
  OperationRequest second = request("Assets//./a.wav", "Assets/other.wav", "P2");
  second.programmerKey = "k2";
  second.targetSourceDirectory = "Assets/VO";
  ASSERT_EQ(add_plan_operation(context, first), true);
  ASSERT_EQ(add_plan_operation(context, second), false);
  EXPECT_EQ(context.destinationConflicts, 1u);
  ASSERT_EQ(context.skipped.size(), 1u);
  EXPECT_EQ(context.skipped[0],
            (SkippedItem{SkipCode::DestinationConflict, "P2", "k2",
                         "O mesmo destino ja recebeu outra fonte neste plano.", "Assets/VO"}));
  const PlanOperation& kept = context.operations.begin()->second;
  EXPECT_EQ(kept.sourceRelativePath, "Assets/a.wav");
  EXPECT_EQ(kept.programmerKey, "first");
  EXPECT_EQ(kept.eventPaths, std::vector<std::string>{"P1"});
}

TEST(AddPlanOperation, ProbesTheDestinationAndKeepsInsertionOrder) {
  TempDir dir;
  write_file(dir / "Assets/b.wav", "12345");
  fs::create_directories(dir / "Assets/dir.wav");
  PlanBuildContext context;
  context.targetRoot = dir.path();
  OperationRequest event = request("Metadata/Event/{e}.xml", "Metadata/Event/{e}.xml", "");
  event.eventXmlPatch = true;
  event.operationKind = OperationKind::EventXml;
  event.programmerKey = "pk";
  event.targetBank = "bank";
  for (const auto& r :
       {request("Assets/b.wav", "s1", ""), request("Assets/dir.wav", "s2", "E"), event}) {
    ASSERT_TRUE(add_plan_operation(context, r).value());
  }
  std::vector<std::string> order;
  for (const auto& [key, op] : context.operations)
    order.push_back(key);
  EXPECT_EQ(order,
            (std::vector<std::string>{"Assets/b.wav", "Assets/dir.wav", "Metadata/Event/{e}.xml"}));
  const PlanOperation& existing = context.operations.at("Assets/b.wav");
  EXPECT_TRUE(existing.destinationExists);
  EXPECT_EQ(existing.destinationSize, 5u);
  EXPECT_TRUE(existing.eventPaths.empty());
  const PlanOperation& folder = context.operations.at("Assets/dir.wav");
  EXPECT_FALSE(folder.destinationExists);
  EXPECT_EQ(folder.destinationSize, 0u);
  const PlanOperation& xml = context.operations.at("Metadata/Event/{e}.xml");
  EXPECT_EQ(xml.eventXmlPatch, true);
  EXPECT_EQ(xml.operationKind, OperationKind::EventXml);
  EXPECT_EQ(xml.programmerKey, "pk");
  EXPECT_EQ(xml.targetBank, "bank");
  EXPECT_EQ(xml.reason, "why");
  EXPECT_EQ(xml.sourceSize, 3u);
  EXPECT_TRUE(xml.id.empty());
}

TEST(AddPlanOperation, RefusesDestinationsOutsideTheTarget) {
  TempDir dir;
  fs::create_directories(dir / "Proj");
  fs::create_directories(dir / "Elsewhere");
  fs::create_directory_symlink(dir / "Elsewhere", dir / "Proj/Assets");
  PlanBuildContext context;
  context.targetRoot = dir / "Proj";
  struct Case {
    const char* destination;
    const char* message;
  };
  const Case cases[] = {
      {"../x.wav", "Caminho fora do projeto bloqueado: ../x.wav"},
      {"\\..\\x.wav", "Caminho fora do projeto bloqueado: ../x.wav"},
      {"Assets/a.wav", "Caminho fora do projeto bloqueado: Assets/a.wav"},
  };
  for (const auto& c : cases) {
    auto result = add_plan_operation(context, request(c.destination, "s", ""));
    ASSERT_FALSE(result.has_value()) << c.destination;
    EXPECT_EQ(result.error(), c.message);
  }
  EXPECT_TRUE(context.operations.empty());
}

// The two registries hold the same operations, `count` of them, in the same order, and passed
// over the same requests.
void expect_same_registry(const PlanBuildContext& a, const PlanBuildContext& b, std::size_t count) {
  ASSERT_EQ(a.operations.size(), count);
  EXPECT_TRUE(std::equal(a.operations.begin(), a.operations.end(), b.operations.begin(),
                         b.operations.end()));
  EXPECT_EQ(a.skipped, b.skipped);
}

TEST(AddPlanOperation, AProbeTakenAheadGivesTheSameRegistry) {
  TempDir dir;
  write_file(dir / "Proj/Assets/b.wav", "12345");
  fs::create_directories(dir / "Elsewhere");
  fs::create_directory_symlink(dir / "Elsewhere", dir / "Proj/Linked");
  // New keys, a merge, a second spelling of one key, a conflict, destinations outside.
  const OperationRequest requests[] = {
      request("Assets/b.wav", "s1", "E1"),    request("Assets/new.wav", "s2", "E1"),
      request("Assets/./b.wav", "s1", "E2"),  request("Assets/x/../b.wav", "other", "E3"),
      request("../x.wav", "s3", "E4"),        request("Linked/a.wav", "s4", "E4"),
      request("Assets\\new.wav", "s2", "E5"),
  };
  PlanBuildContext direct;
  direct.targetRoot = dir / "Proj";
  PlanBuildContext probed = direct;
  const ProjectPathResolver target(direct.targetRoot);
  for (const OperationRequest& r : requests) {
    SCOPED_TRACE(r.destinationRelativePath);
    const DestinationProbe probe = probe_destination(target, r.destinationRelativePath);
    EXPECT_EQ(add_plan_operation(probed, r, probe), add_plan_operation(direct, r));
  }
  expect_same_registry(probed, direct, 2);
  EXPECT_EQ(probed.operations.at("Assets/b.wav").destinationSize, 5u);
  EXPECT_EQ(probed.operations.at("Assets/new.wav").eventPaths,
            (std::vector<std::string>{"E1", "E5"}));
  EXPECT_EQ(probed.destinationConflicts, 1u);
}

// The request and probe handed over to be taken apart must leave the registry the copying form
// leaves: conflicts still name the request's event and key, merges still append its event.
TEST(AddPlanOperation, ARequestHandedOverGivesTheSameRegistry) {
  TempDir dir;
  write_file(dir / "Proj/Assets/b.wav", "12345");
  fs::create_directories(dir / "Elsewhere");
  fs::create_directory_symlink(dir / "Elsewhere", dir / "Proj/Linked");
  std::vector<OperationRequest> requests = {
      request("Assets/b.wav", "s1", "E1"),    request("Assets/new.wav", "s2", "E1"),
      request("Assets/./b.wav", "s1", "E2"),  request("Assets/x/../b.wav", "other", "E3"),
      request("../x.wav", "s3", "E4"),        request("Linked/a.wav", "s4", "E4"),
      request("Assets\\new.wav", "s2", "E5"), request("Assets/b.wav", "s1", ""),
  };
  requests[1].programmerKey = "key";
  requests[1].targetAudioTableId = "{table}";
  requests[1].targetBank = "bank";
  requests[1].targetBankId = "{bank}";
  requests[1].targetSourceDirectory = "dir";
  requests[1].eventXmlPatch = true;
  requests[3].programmerKey = "conflicting key";
  requests[3].targetSourceDirectory = "conflicting dir";
  PlanBuildContext copied;
  copied.targetRoot = dir / "Proj";
  PlanBuildContext moved = copied;
  // The third way: each request whose probe holds no error made into its operation first, as the
  // event stage does on its workers.
  PlanBuildContext made = copied;
  const ProjectPathResolver target(copied.targetRoot);
  for (const OperationRequest& r : requests) {
    SCOPED_TRACE(r.destinationRelativePath);
    const DestinationProbe probe = probe_destination(target, r.destinationRelativePath);
    const auto expected = add_plan_operation(copied, r, probe);
    EXPECT_EQ(add_plan_operation(moved, OperationRequest(r), DestinationProbe(probe)), expected);
    if (probe.state) {
      std::string key = probe.key;
      PlanOperation operation = new_plan_operation(OperationRequest(r), key, *probe.state);
      EXPECT_EQ(add_plan_operation(made, std::move(key), std::move(operation)), expected);
    } else {
      EXPECT_EQ(add_plan_operation(made, OperationRequest(r), DestinationProbe(probe)), expected);
    }
  }
  for (const PlanBuildContext* registry : {&moved, &made}) {
    expect_same_registry(*registry, copied, 2);
    const PlanOperation& added = registry->operations.at("Assets/new.wav");
    EXPECT_EQ(added.programmerKey, "key");
    EXPECT_EQ(added.targetSourceDirectory, "dir");
    EXPECT_EQ(added.reason, "why");
    EXPECT_EQ(added.eventPaths, (std::vector<std::string>{"E1", "E5"}));
    ASSERT_EQ(registry->skipped.size(), 1u);
    EXPECT_EQ(registry->skipped[0].programmerKey, "conflicting key");
    EXPECT_EQ(registry->skipped[0].targetSourceDirectory, "conflicting dir");
    EXPECT_EQ(registry->skipped[0].eventPath, "E3");
  }
}

// A stage that keeps one resolver for its run remembers the folders it has walked; its registry
// must still be the one a fresh lookup per operation gives, links and climbs out included.
TEST(AddPlanOperation, AResolverKeptForTheStageGivesTheSameRegistry) {
  TempDir dir;
  write_file(dir / "Proj/Assets/deep/x/b.wav", "12345");
  write_file(dir / "Proj/Assets/deep/c.wav", "12");
  fs::create_directories(dir / "Elsewhere/deep");
  write_file(dir / "Elsewhere/deep/a.wav", "1234");
  fs::create_directory_symlink(dir / "Elsewhere", dir / "Proj/Assets/Linked");
  const OperationRequest requests[] = {
      request("Assets/deep/x/b.wav", "s1", "E1"),
      request("Assets/deep/c.wav", "s2", "E1"),
      request("Assets/deep/missing.wav", "s3", "E2"),
      request("Assets/deep/x/b.wav", "s1", "E3"),
      request("Assets/deep/./c.wav", "other", "E4"),
      request("Assets/Linked/deep/a.wav", "s4", "E4"),
      request("Assets/deep/../../../x.wav", "s5", "E5"),
      request("Assets/new/d.wav", "s6", "E6"),
  };
  PlanBuildContext fresh;
  fresh.targetRoot = dir / "Proj";
  PlanBuildContext kept = fresh;
  const ProjectPathResolver target(kept.targetRoot);
  for (const OperationRequest& r : requests) {
    SCOPED_TRACE(r.destinationRelativePath);
    EXPECT_EQ(add_plan_operation(kept, r, target), add_plan_operation(fresh, r));
  }
  expect_same_registry(kept, fresh, 4);
  EXPECT_EQ(kept.operations.at("Assets/deep/x/b.wav").destinationSize, 5u);
  EXPECT_EQ(kept.operations.at("Assets/deep/x/b.wav").eventPaths,
            (std::vector<std::string>{"E1", "E3"}));
  EXPECT_FALSE(kept.operations.at("Assets/deep/missing.wav").destinationExists);
  EXPECT_EQ(kept.destinationConflicts, 1u);
}

}  // namespace
}  // namespace tolvaric::fmod
