// The engine replies' envelope and the progress event's key order.

#include "lib/envelope.h"
#include "lib/fake_host.h"
#include "lib/jobs.h"

#include <gtest/gtest.h>

namespace tolvaric::testing {
namespace {

TEST(Envelope, FailureTakesTheFallbackOnlyForAnEmptyMessage) {
  struct Case {
    std::string error;
    std::string expected;
  };
  // A message of two blanks is not empty and is kept, so the fallback replaces nothing but a
  // zero-length text. The quoted case checks that quotes, a line break and a backslash are
  // escaped.
  const std::vector<Case> cases = {
      {"", R"({"success":false,"error":"Falha ao criar plano de migracao FMOD."})"},
      {"FMOD_CANCELLED", R"({"success":false,"error":"FMOD_CANCELLED"})"},
      {"  ", R"({"success":false,"error":"  "})"},
      {"say \"no\"\nnow\\", R"({"success":false,"error":"say \"no\"\nnow\\"})"},
  };
  for (const Case& c : cases) {
    std::string text = failure_envelope(PLAN_FALLBACK, c.error);
    EXPECT_EQ(text, c.expected);
    // The page reads the message back unchanged.
    if (!c.error.empty()) {
      EXPECT_EQ(Json::parse(text)["error"].get<std::string>(), c.error);
    }
  }
}

TEST(Envelope, SuccessWrapsThePayloadTextAndAnErrorResultGivesTheFailure) {
  using Result = std::expected<int, std::string>;
  // The callback returns finished JSON text, which goes into the envelope under the given key: 3
  // becomes {"n":3} after "plan".
  auto write = [](const int& value) { return "{\"n\":" + std::to_string(value) + "}"; };
  EXPECT_EQ(success_envelope<int>("plan", Result(3), PLAN_FALLBACK, write),
            R"({"success":true,"plan":{"n":3}})");
  EXPECT_EQ(success_envelope<int>("plan", Result(std::unexpected("")), PLAN_FALLBACK, write),
            R"({"success":false,"error":"Falha ao criar plano de migracao FMOD."})");
  // A payload the JSON writer refuses (text that is not UTF-8) becomes the writer's message.
  auto bad = [](const int&) { return Json("\xff\xfe").dump(); };
  std::string text = success_envelope<int>("plan", Result(1), PLAN_FALLBACK, bad);
  Json parsed = Json::parse(text);
  EXPECT_EQ(parsed["success"], false);
  EXPECT_NE(parsed["error"], std::string(PLAN_FALLBACK));
  EXPECT_NE(parsed["error"].get<std::string>().find("UTF-8"), std::string::npos) << text;
}

class ProgressEvents : public ::testing::Test {
 protected:
  // Sends one progress record through a new host and returns the payload. With any other number of
  // events it records a failure and returns an empty text, so the caller's comparison fails too
  // and nothing is read from an empty list.
  std::string emitted(fmod::Progress progress) {
    FakeHost host;
    CommandLayerTestHooks hooks;
    JobContext context{&host, &hooks, "analysis-label", "/projects/new", {}};
    emit_job_progress(context, std::move(progress));
    auto events = host.events_named(PROGRESS_EVENT);
    if (events.size() != 1) {
      ADD_FAILURE() << events.size() << " events";
      return "";
    }
    EXPECT_EQ(events[0].target, "");
    return events[0].payload;
  }
};

TEST_F(ProgressEvents, LabelIsKeptFilledOrReplacedInPlaceAndProjectPathComesLast) {
  // The record's own label wins over the context's analysis-label. Its fields come out in
  // alphabetical order, whatever the order of assignment, and projectPath is appended after them.
  fmod::Progress own;
  own.workflow = "analysis";
  own.label = "donor";
  own.phase = "events";
  own.current = 3;
  own.total = 9;
  EXPECT_EQ(emitted(own),
            R"({"current":3,"label":"donor","phase":"events","total":9,"workflow":"analysis",)"
            R"("projectPath":"/projects/new"})");

  // Without a label of its own the record gets the context's, placed after its own keys and before
  // projectPath.
  fmod::Progress none;
  none.phase = "copy";
  none.percent = 40;
  EXPECT_EQ(
      emitted(none),
      R"({"percent":40,"phase":"copy","label":"analysis-label","projectPath":"/projects/new"})");

  fmod::Progress empty;
  empty.done = true;
  // An empty label counts as missing but already has a place in the record, so the context's label
  // is filled in there, between done and phase, and not appended.
  empty.label = "";
  empty.phase = "done";
  EXPECT_EQ(
      emitted(empty),
      R"({"done":true,"label":"analysis-label","phase":"done","projectPath":"/projects/new"})");
}

TEST_F(ProgressEvents, ARecordThatCannotBeWrittenIsDropped) {
  // The helper above expects exactly one event, so this test builds its own host to check for
  // none.
  FakeHost host;
  CommandLayerTestHooks hooks;
  JobContext context{&host, &hooks, "plan", "/p", {}};
  fmod::Progress progress;
  // The last byte is not valid UTF-8, so the record cannot be written as JSON. Progress is dropped
  // quietly here: no exception may reach the caller.
  progress.phase = "bad \xff";
  emit_job_progress(context, progress);
  EXPECT_TRUE(host.events().empty());
}

}  // namespace
}  // namespace tolvaric::testing
