/*
 * Checks the JSON form of a studio check in both directions. read_studio_check turns text into a
 * StudioCheck or an error, and write_studio_check turns a StudioCheck into one line of text that
 * reads back as an equal value. Reading forgives missing and unknown keys and accepts arrays in
 * place of objects, but it is strict about value types, number ranges, repeated keys and text
 * after the value.
 */
#include "fmod/studio_check/studio_report.h"
#include "support/json.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvaric::fmod {
namespace {

TEST(StudioReport, ReadsTheScriptObject) {
  // The key "opened" belongs to no field and is dropped. The text has no seconds or version, so
  // these keep their defaults, as the last two checks confirm.
  auto check = read_studio_check(
      R"({"opened":true,"eventCount":12,"checked":3,"notFound":["{a}"],"sounds":5,)"
      R"("noAudio":["{e}","{e}"],"assetsChecked":4,"missingAsset":["x/y.wav"],)"
      R"("errors":["count: boom"],"counts":{"notFound":1,"noAudio":2,"missingAsset":1}})");
  ASSERT_TRUE(check) << check.error();
  StudioCheck expected;
  expected.eventCount = 12;
  expected.checked = 3;
  expected.notFound = {"{a}"};
  expected.sounds = 5;
  expected.noAudio = {"{e}", "{e}"};
  expected.assetsChecked = 4;
  expected.missingAsset = {"x/y.wav"};
  expected.errors = {"count: boom"};
  // The order is missingAsset, noAudio, notFound.
  expected.counts = {1, 2, 1};
  EXPECT_EQ(*check, expected);
  EXPECT_EQ(check->seconds, 0u);
  EXPECT_EQ(check->version, "");
}

TEST(StudioReport, LenientReading) {
  struct Case {
    const char* text;
    StudioCheck expected;
  };
  // Starts from a default StudioCheck, so a case names just the fields that differ and a stray
  // change to another field fails the comparison.
  auto with = [](auto change) {
    StudioCheck c;
    change(c);
    return c;
  };
  // An array fills the fields by position, in the alphabetical order of their keys: assetsChecked,
  // checked, counts, errors and so on up to version. Thus [0,3] sets checked to 3, and a short
  // array leaves the rest at their defaults.
  const Case cases[] = {
      // Missing eventCount defaults to 0, not -1.
      {R"({"checked":2})", with([](StudioCheck& c) { c.checked = 2; })},
      {"{}", StudioCheck{}},
      {R"([0,3])", with([](StudioCheck& c) { c.checked = 3; })},
      {"[]", StudioCheck{}},
      {R"([1,2,[3,4,5],["e"],-1,["m"],["n"],["f"],9,8,"2.02.21"])", with([](StudioCheck& c) {
         c.assetsChecked = 1;
         c.checked = 2;
         c.counts = {3, 4, 5};
         c.errors = {"e"};
         c.eventCount = -1;
         c.missingAsset = {"m"};
         c.noAudio = {"n"};
         c.notFound = {"f"};
         c.seconds = 9;
         c.sounds = 8;
         c.version = "2.02.21";
       })},
      // Keys of no field are skipped with any value; key case matters.
      {R"({"opened":{"deep":[1,{"x":null}]},"Checked":"x","checked":1,"extra":1.5})",
       with([](StudioCheck& c) { c.checked = 1; })},
      {R"({"counts":{"noAudio":7,"other":[]}})",
       with([](StudioCheck& c) { c.counts.noAudio = 7; })},
      {R"({"counts":[1]})", with([](StudioCheck& c) { c.counts.missingAsset = 1; })},
      {R"({"eventCount":-9223372036854775808,"sounds":18446744073709551615})",
       with([](StudioCheck& c) {
         // The event count is signed and the sound count unsigned, both 64 bits wide. The ends of
         // the ranges must come through exactly, which a detour through a double would not manage.
         c.eventCount = INT64_MIN;
         c.sounds = UINT64_MAX;
       })},
      {R"({"eventCount":9223372036854775807})",
       with([](StudioCheck& c) { c.eventCount = INT64_MAX; })},
      {" \t\r\n{\"checked\":4} \r\n\t", with([](StudioCheck& c) { c.checked = 4; })},
      {R"({"errors":["caf\u00e9 \ud83d\ude00"]})",
       with([](StudioCheck& c) { c.errors = {"caf\xc3\xa9 \xf0\x9f\x98\x80"}; })},
  };
  for (const Case& c : cases) {
    auto check = read_studio_check(c.text);
    ASSERT_TRUE(check) << c.text << ": " << check.error();
    EXPECT_EQ(*check, c.expected) << c.text;
  }
}

TEST(StudioReport, ExactFailures) {
  // A repeated key fails even when it belongs to no field, as with "opened". Counts must be
  // written as plain integers, so 1.0 and 1e2 fail although their values are whole. A null does
  // not stand for a default, and an array may be shorter than the list of fields but not longer: a
  // twelfth element, or a fourth in counts, is an error.
  const char* failures[] = {
      "",
      "   ",
      "not json",
      R"({"checked":1} x)",
      R"({"checked":1}{})",
      R"({"checked":1,"checked":1})",
      R"({"opened":true,"opened":false})",
      R"({"counts":{"noAudio":1,"noAudio":2}})",
      R"({"checked":1.5})",
      R"({"checked":1.0})",
      R"({"checked":1e2})",
      R"({"checked":-1})",
      R"({"checked":18446744073709551616})",
      R"({"eventCount":9223372036854775808})",
      R"({"eventCount":-9223372036854775809})",
      R"({"eventCount":0.5})",
      R"({"checked":"3"})",
      R"({"checked":null})",
      R"({"checked":true})",
      R"({"notFound":[1]})",
      R"({"notFound":[null]})",
      R"({"notFound":{}})",
      R"({"notFound":"x"})",
      R"({"version":3})",
      R"({"version":null})",
      R"({"counts":5})",
      R"({"counts":[1,2,3,4]})",
      R"({"counts":{"notFound":-2}})",
      R"({"counts":["1"]})",
      "[0,0,[],[],0,[],[],[],0,0,\"\",1]",
      "[\"3\"]",
      "3",
      "\"text\"",
      "null",
      R"({"checked":1)",
  };
  for (const char* text : failures) {
    EXPECT_FALSE(read_studio_check(text)) << text;
  }
}

TEST(StudioReport, ListsStopAtFiftyWhileCountsGoOn) {
  std::string ids = "[";
  for (int i = 0; i < 50; ++i)
    ids += (i ? ",\"{" : "\"{") + std::to_string(i) + "}\"";
  ids += "]";
  auto check = read_studio_check(R"({"notFound":)" + ids + R"(,"counts":{"notFound":70}})");
  ASSERT_TRUE(check) << check.error();
  // The count is taken as given and is not compared with the length of the list, here 70 against
  // 50 ids.
  EXPECT_EQ(check->counts.notFound, 70u);
  EXPECT_EQ(check->notFound.size(), 50u);
  EXPECT_EQ(check->notFound.front(), "{0}");
  EXPECT_EQ(check->notFound.back(), "{49}");
}

TEST(StudioReport, WritesAllKeysInOrderAndReadsBack) {
  // Fields at their defaults are written too, and the keys come in the same alphabetical order
  // that array reading uses.
  EXPECT_EQ(write_studio_check(StudioCheck{}),
            R"({"assetsChecked":0,"checked":0,"counts":{"missingAsset":0,"noAudio":0,)"
            R"("notFound":0},"errors":[],"eventCount":0,"missingAsset":[],"noAudio":[],)"
            R"("notFound":[],"seconds":0,"sounds":0,"version":""})");

  StudioCheck full;
  full.assetsChecked = 7;
  full.checked = 6;
  full.counts = {1, 2, 70};
  // Quotes need escaping, and the bytes e2 80 a8 are the line separator U+2028. Both must survive
  // the round trip.
  full.errors = {"lookup: bad \"id\"", "asset: \xe2\x80\xa8"};
  full.eventCount = -1;
  full.missingAsset = {"sfx/a.wav", "sfx/a.wav"};
  full.noAudio = {"{e}"};
  full.notFound = {"{x}", "{y}"};
  full.seconds = 3;
  full.sounds = 9;
  full.version = "2.02.22";
  std::string text = write_studio_check(full);
  // The output has to stay on a single line.
  EXPECT_EQ(text.find('\n'), std::string::npos);
  EXPECT_NE(text.find(R"("eventCount":-1,)"), std::string::npos) << text;
  auto back = read_studio_check(text);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, full);
}

TEST(StudioReport, ManyObjectsKeepTheRepeatedKeyCheck) {
  // 100,000 objects beside the report's fields: keys may repeat across objects, never inside one.
  const auto report = [](const std::string& last_object) {
    // The filler array belongs to no field, so it is skipped, but its objects are still checked
    // for repeated keys. The sounds key comes after it to show that reading carries on properly.
    std::string text = R"({"checked":3,"filler":[)";
    for (int i = 0; i < 100'000; ++i)
      text += R"({"k":1},)";
    text += last_object + R"(],"sounds":2})";
    return text;
  };
  auto read = read_studio_check(report("{}"));
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->checked, 3u);
  EXPECT_EQ(read->sounds, 2u);
  EXPECT_FALSE(read_studio_check(report(R"({"k":1,"k":2})")));
  // The second "a" follows a nested object, so the outer object's keys must still be remembered
  // once the inner one has closed.
  EXPECT_FALSE(read_studio_check(report(R"({"a":{"k":1},"a":[]})")));
  // The same key at three depths is no repeat, since each object has its own set of keys.
  EXPECT_TRUE(read_studio_check(report(R"({"a":{"a":{"a":1}}})")));
}

}  // namespace
}  // namespace tolvaric::fmod
