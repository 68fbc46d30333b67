#include "support/json_text.h"

#include "common/test_support.h"
#include "support/json.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvaric {
namespace {

// Texts whose escapes and replacements differ most between writers; the JSON library's dump of
// the same text is the reference.
const std::vector<std::string> TEXTS = {
    "",
    "plain",
    "quote\" backslash\\ slash/",
    std::string("nul\x00 one\x01 unit\x1f space\x20 del\x7f", 27),
    "\b\f\n\r\t",
    "caf\xc3\xa9 \xe5\xa3\xb0 \xf0\x9f\x8e\xb5",
    "lone\xff byte",
    "cut \xe5\xa3",
    "surrogate \xed\xa0\x80",
    "overlong \xc0\xaf and \xe0\x80\xaf",
    "beyond \xf4\x90\x80\x80",
    "\xc3",
};

TEST(JsonTextWriter, StringsAreWrittenAsTheLibraryDumpsThem) {
  for (const std::string& text : TEXTS) {
    JsonTextWriter out;
    out.string(text);
    EXPECT_EQ(out.take(), to_compact_json(Json(text))) << "text of " << text.size() << " bytes";
  }
}

TEST(JsonTextWriter, ThrowingWriterFailsWhereTheStrictDumpFails) {
  for (const std::string& text : TEXTS) {
    const std::string written = testing::text_or_error([&] {
      JsonTextWriter out(InvalidUtf8::Throw);
      out.begin_array();
      out.string("before");
      out.string(text);
      out.end_array();
      return out.take();
    });
    const std::string dumped = testing::text_or_error([&] {
      return Json::array({"before", text}).dump();
    });
    EXPECT_EQ(written, dumped) << "text of " << text.size() << " bytes";
  }
  // The texts above hold both kinds: some dump cleanly, some throw.
  EXPECT_EQ(testing::text_or_error([] { return Json("lone\xff").dump(); }).substr(0, 7), "error: ");
  EXPECT_EQ(testing::text_or_error([] {
              JsonTextWriter out(InvalidUtf8::Throw);
              out.value(Json::array({"lone\xff"}));
              return out.take();
            }),
            testing::text_or_error([] { return Json::array({"lone\xff"}).dump(); }));
}

TEST(JsonTextWriter, NestedValuesMatchTheTreeDump) {
  Json tree = Json::object();
  tree["empty object"] = Json::object();
  tree["empty list"] = Json::array();
  tree["list"] = Json::array({1, 18446744073709551615ull, true, false, nullptr, "x"});
  tree["lists"] = Json::array({Json::array(), Json::array({Json::object()})});
  tree[TEXTS[3]] = Json{{"inner", 0}};
  tree["tree"] = Json{{"a", 1.5}, {"b", "c"}};

  JsonTextWriter out;
  out.begin_object();
  out.key("empty object");
  out.begin_object();
  out.end_object();
  out.key("empty list");
  out.begin_array();
  out.end_array();
  out.key("list");
  out.begin_array();
  out.number(1);
  out.number(18446744073709551615ull);
  out.boolean(true);
  out.boolean(false);
  out.null();
  out.string("x");
  out.end_array();
  out.key("lists");
  out.begin_array();
  out.begin_array();
  out.end_array();
  out.begin_array();
  out.begin_object();
  out.end_object();
  out.end_array();
  out.end_array();
  out.key(TEXTS[3]);
  out.begin_object();
  out.key("inner");
  out.number(0);
  out.end_object();
  out.key("tree");
  out.value(Json{{"a", 1.5}, {"b", "c"}});
  out.end_object();
  EXPECT_EQ(out.take(), to_compact_json(tree));
}

}  // namespace
}  // namespace tolvaric
