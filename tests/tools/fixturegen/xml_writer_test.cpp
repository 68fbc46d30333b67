#include "fixturegen/xml_writer.h"

#include <gtest/gtest.h>

#include "fixturegen/random.h"

namespace tolvaric::fixturegen {
namespace {

TEST(XmlWriter, RendersObjectsInFmodStudioShape) {
  std::vector<XmlObject> objects;
  objects.push_back(XmlObject{"Mixer", "{m}", {}, {}}.prop("name", "A").rel("masterBus", "{b}"));
  objects.push_back(XmlObject{"MixerBusFader", "{f}", {}, {}});
  objects.push_back(
      XmlObject{"MultiSound", "{s}", {}, {}}.rel("sounds", std::vector<std::string>{"{1}", "{2}"}));
  const std::string expected =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<objects serializationModel=\"Studio.02.02.00\">\n"
      "\t<object class=\"Mixer\" id=\"{m}\">\n"
      "\t\t<property name=\"name\">\n"
      "\t\t\t<value>A</value>\n"
      "\t\t</property>\n"
      "\t\t<relationship name=\"masterBus\">\n"
      "\t\t\t<destination>{b}</destination>\n"
      "\t\t</relationship>\n"
      "\t</object>\n"
      "\t<object class=\"MixerBusFader\" id=\"{f}\" />\n"
      "\t<object class=\"MultiSound\" id=\"{s}\">\n"
      "\t\t<relationship name=\"sounds\">\n"
      "\t\t\t<destination>{1}</destination>\n"
      "\t\t\t<destination>{2}</destination>\n"
      "\t\t</relationship>\n"
      "\t</object>\n"
      "</objects>\n";
  EXPECT_EQ(render_objects(objects, "Studio.02.02.00"), expected);
}

TEST(XmlWriter, ProjectFileIsSelfClosing) {
  EXPECT_EQ(render_objects({}, "Studio.02.01.00"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<objects serializationModel=\"Studio.02.01.00\" />\n");
}

TEST(XmlWriter, EmptyRelationshipIsLeftOut) {
  XmlObject o{"Event", "{e}", {}, {}};
  o.rel("banks", std::vector<std::string>{}).rel("folder", std::string());
  EXPECT_TRUE(o.relationships.empty());
  EXPECT_EQ(render_objects({o}, "M").find("relationship"), std::string::npos);
}

TEST(XmlWriter, StylesChangeOnlyLineEndsAndTheStart) {
  const std::string plain = render_objects({XmlObject{"A", "{a}", {}, {}}}, "M");
  struct Case {
    TextStyle style;
    std::string prefix;
    bool crlf;
  };
  for (const Case& c :
       {Case{{false, false}, "", false}, Case{{true, false}, "", true},
        Case{{false, true}, "\xEF\xBB\xBF", false}, Case{{true, true}, "\xEF\xBB\xBF", true}}) {
    std::string text = render_objects({XmlObject{"A", "{a}", {}, {}}}, "M", c.style);
    ASSERT_TRUE(text.starts_with(c.prefix)) << c.style.crlf << c.style.bom;
    std::string body = text.substr(c.prefix.size());
    EXPECT_EQ(body.find("\r\n") != std::string::npos, c.crlf);
    if (c.crlf) {
      // Every line end is CRLF: no bare LF and no doubled CR.
      for (std::size_t i = 0; i < body.size(); ++i) {
        if (body[i] == '\n') {
          EXPECT_EQ(body[i - 1], '\r');
        }
      }
      EXPECT_EQ(body.find("\r\r"), std::string::npos);
    }
    std::erase(body, '\r');
    EXPECT_EQ(body, plain);
  }
}

TEST(XmlWriter, EscapesWhatXmlTextCannotHold) {
  EXPECT_EQ(xml_escape("Tom & Jerry <3> $1 (x) [y]"), "Tom &amp; Jerry &lt;3&gt; $1 (x) [y]");
  EXPECT_EQ(xml_escape("Взрыв ⧸｜"), "Взрыв ⧸｜");
}

TEST(Random, GuidsAreVersionFourLowerCaseAndDeterministic) {
  Rng a(42), b(42), c(43);
  std::string first = guid_text(a);
  EXPECT_EQ(first, guid_text(b));
  EXPECT_NE(first, guid_text(c));
  for (int i = 0; i < 200; ++i) {
    std::string g = guid_text(a);
    ASSERT_EQ(g.size(), 38u);
    EXPECT_EQ(g.front(), '{');
    EXPECT_EQ(g.back(), '}');
    for (std::size_t k : {9u, 14u, 19u, 24u})
      EXPECT_EQ(g[k], '-') << g;
    EXPECT_EQ(g[15], '4') << g;
    EXPECT_NE(std::string("89ab").find(g[20]), std::string::npos) << g;
    for (char ch : g)
      EXPECT_TRUE(std::string("{}-0123456789abcdef").find(ch) != std::string::npos);
  }
}

TEST(Random, BoundedValuesStayInRange) {
  Rng r(7);
  for (int i = 0; i < 1000; ++i) {
    EXPECT_LT(r.below(10), 10u);
    auto v = r.between(-3, 3);
    EXPECT_GE(v, -3);
    EXPECT_LE(v, 3);
    double u = r.unit();
    EXPECT_GE(u, 0.0);
    EXPECT_LT(u, 1.0);
  }
  EXPECT_EQ(r.below(0), 0u);
  EXPECT_EQ(r.between(5, 5), 5);
}

}  // namespace
}  // namespace tolvaric::fixturegen
