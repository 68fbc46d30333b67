#include "fmod/studio_check/check_script.h"
#include "support/json.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvaric::fmod {
namespace {

std::size_t occurrences(std::string_view text, std::string_view what) {
  std::size_t count = 0;
  for (std::size_t pos = text.find(what); pos != std::string_view::npos;
       pos = text.find(what, pos + 1)) {
    ++count;
  }
  return count;
}

TEST(CheckScript, TemplateHoldsEachPlaceholderOnceAndOnlyNewlines) {
  std::string_view script = check_script_template();
  EXPECT_EQ(occurrences(script, "__IDS__"), 1u);
  EXPECT_EQ(occurrences(script, "__MARKER__"), 1u);
  EXPECT_EQ(script.find('\r'), std::string_view::npos);
  // Plain ES5: none of the newer syntax an older script engine would reject.
  for (const char* newer : {"let ", "const ", "=>", "`", "class ", "..."}) {
    EXPECT_EQ(script.find(newer), std::string_view::npos) << newer;
  }
}

TEST(CheckScript, IdsLiteral) {
  struct Case {
    std::vector<std::string> ids;
    std::string literal;
  };
  const Case cases[] = {
      {{}, "[]"},
      {{"{0ec5091f-3979-4a51-b04b-dcd63ab32766}"}, R"(["{0ec5091f-3979-4a51-b04b-dcd63ab32766}"])"},
      {{"a\"b\\c", "line\nbreak"}, R"(["a\"b\\c","line\nbreak"])"},
      {{"x\xE2\x80\xA8y\xE2\x80\xA9z"}, R"(["x\u2028y\u2029z"])"},
      {{"caf\xC3\xA9"}, "[\"caf\xC3\xA9\"]"},
      {{"bad\xFF"}, "[\"bad\xEF\xBF\xBD\"]"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(check_ids_literal(c.ids), c.literal);
}

TEST(CheckScript, RenderFillsBothPlaceholders) {
  std::string script = render_check_script({"{a}", "__MARKER__", "__IDS__"});
  EXPECT_EQ(script.find("__IDS__;"), std::string::npos);
  EXPECT_NE(script.find(R"(var ids = ["{a}","__MARKER__","__IDS__"];)"), std::string::npos);
  EXPECT_NE(script.find("console.log(\"KWELB_CHECK \" + JSON.stringify(result));"),
            std::string::npos);
  EXPECT_EQ(occurrences(script, "KWELB_CHECK "), 1u);
  EXPECT_EQ(script.size(), check_script_template().size() - 7 - 10 +
                               check_ids_literal({"{a}", "__MARKER__", "__IDS__"}).size() + 12);
}

}  // namespace
}  // namespace tolvaric::fmod
