#include "support/json.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "support/ordered_map.h"

namespace tolvaric {
namespace {

Json sample() {
  Json value;
  value["zeta"] = 1;
  value["alpha"] = "text";
  value["mid"] = Json{{"b", true}, {"a", nullptr}};
  value["list"] = Json::array({3, 1, 2});
  return value;
}

TEST(Json, CompactKeepsFieldOrder) {
  EXPECT_EQ(to_compact_json(sample()),
            R"({"zeta":1,"alpha":"text","mid":{"b":true,"a":null},"list":[3,1,2]})");
}

TEST(Json, PrettyUsesTwoSpacesAndKeepsFieldOrder) {
  EXPECT_EQ(to_pretty_json(sample()),
            "{\n"
            "  \"zeta\": 1,\n"
            "  \"alpha\": \"text\",\n"
            "  \"mid\": {\n"
            "    \"b\": true,\n"
            "    \"a\": null\n"
            "  },\n"
            "  \"list\": [\n"
            "    3,\n"
            "    1,\n"
            "    2\n"
            "  ]\n"
            "}");
}

TEST(Json, ReplacingAFieldKeepsItsPlaceAndParsingKeepsTheTextOrder) {
  Json value = sample();
  value["zeta"] = "again";
  EXPECT_EQ(to_compact_json(value),
            R"({"zeta":"again","alpha":"text","mid":{"b":true,"a":null},"list":[3,1,2]})");
  const std::string text = R"({"y":1,"x":{"d":2,"c":3},"a":[]})";
  EXPECT_EQ(to_compact_json(Json::parse(text)), text);
}

TEST(Json, EmptyContainersAndScalars) {
  EXPECT_EQ(to_compact_json(Json::object()), "{}");
  EXPECT_EQ(to_pretty_json(Json::object()), "{}");
  EXPECT_EQ(to_pretty_json(Json::array()), "[]");
  EXPECT_EQ(to_compact_json(Json(0.5)), "0.5");
  EXPECT_EQ(to_compact_json(Json(1'700'000'000'123.0)), "1700000000123.0");
  EXPECT_EQ(to_compact_json(Json(std::int64_t{9'007'199'254'740'993})), "9007199254740993");
}

TEST(Json, TextIsWrittenAsUtf8WithOnlyRequiredEscapes) {
  EXPECT_EQ(to_compact_json(Json("\xC3\xA9 \"q\" \\ /\n\x01")),
            "\"\xC3\xA9 \\\"q\\\" \\\\ /\\n\\u0001\"");
}

TEST(Json, IllFormedTextIsReplacedNotThrown) {
  EXPECT_EQ(to_compact_json(Json("a\xFF")), "\"a\xEF\xBF\xBD\"");
  EXPECT_EQ(to_pretty_json(Json{{"k", "\xC3"}}), "{\n  \"k\": \"\xEF\xBF\xBD\"\n}");
}

TEST(OrderedMap, IteratesInFirstInsertionOrderAndReplacesInPlace) {
  OrderedMap<std::string, int> map;
  map["c"] = 1;
  map["a"] = 2;
  map["b"] = 3;
  map["a"] = 20;
  std::string order;
  for (const auto& [key, value] : map)
    order += key + "=" + std::to_string(value) + ";";
  EXPECT_EQ(order, "c=1;a=20;b=3;");

  OrderedSet<std::string> set;
  for (const char* text : {"z", "x", "z", "y"})
    set.insert(text);
  std::string set_order;
  for (const std::string& text : set)
    set_order += text;
  EXPECT_EQ(set_order, "zxy");
}

}  // namespace
}  // namespace tolvaric
