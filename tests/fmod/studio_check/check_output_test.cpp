/*
 * Checks how the text printed by a check run becomes a report or an error message.
 * read_check_output looks for a line with the KWELB_CHECK marker and parses the JSON after it; if
 * that fails, the error is a fixed closing sentence followed by the last non-blank line of the
 * output. The rounding of elapsed milliseconds to seconds is tested here too.
 */
#include "fmod/studio_check/check_output.h"
#include "support/json.h"

#include <gtest/gtest.h>

#include <string>

namespace tolvaric::fmod {
namespace {

// Stands alone when the output is blank; otherwise a space and the last non-blank line, trimmed,
// follow it.
const std::string CLOSED = "O FMOD Studio fechou sem terminar a verificacao.";

TEST(CheckOutput, FindsTheReportLine) {
  struct Case {
    std::string output;
    std::uint64_t checked;
  };
  // The marker may come after other text on its line, and later lines are ignored. The report may
  // also be a JSON array, where checked is the second element, so [0,6] gives 6.
  const Case cases[] = {
      {"KWELB_CHECK {\"checked\":1}", 1},
      {"Loading project x\nKWELB_CHECK {\"checked\":2}\n", 2},
      {"Loading\r\nKWELB_CHECK {\"checked\":3}\r\n", 3},
      {"[script] KWELB_CHECK {\"checked\":4}\nafter\n", 4},
      // One "\r" is dropped; a second one is JSON white space.
      {"KWELB_CHECK {\"checked\":5}\r\r\n", 5},
      {"KWELB_CHECK [0,6]\n", 6},
  };
  for (const Case& c : cases) {
    auto report = read_check_output(c.output);
    ASSERT_TRUE(report) << c.output << ": " << report.error();
    EXPECT_EQ(report->checked, c.checked) << c.output;
  }
}

TEST(CheckOutput, ClosingMessageWithoutReport) {
  struct Case {
    std::string output;
    std::string message;
  };
  // The marker needs a space after it, and the rest of the line must be one JSON value with
  // nothing behind it. A failed marker line gets no special place in the message, which still
  // quotes the last non-blank line.
  const Case cases[] = {
      {"", CLOSED},
      {" \n\r\n\t", CLOSED},
      {"Loading project x\nError: failed to open project\n\n\n",
       CLOSED + " Error: failed to open project"},
      {"Loading\r\nError: broken\r\r\n  \r\n", CLOSED + " Error: broken"},
      {"  padded line  \n", CLOSED + " padded line"},
      // The first marker line decides, even when a later one would read.
      {"KWELB_CHECK {\"chec\nKWELB_CHECK {\"checked\":1}\n",
       CLOSED + " KWELB_CHECK {\"checked\":1}"},
      {"KWELB_CHECK {\"checked\":1} trailing\nbye\n", CLOSED + " bye"},
      {"KWELB_CHECK KWELB_CHECK {}\n", CLOSED + " KWELB_CHECK KWELB_CHECK {}"},
      {"KWELB_CHECK{\"checked\":1}\n", CLOSED + " KWELB_CHECK{\"checked\":1}"},
      {"no marker here\n", CLOSED + " no marker here"},
  };
  for (const Case& c : cases) {
    auto report = read_check_output(c.output);
    ASSERT_FALSE(report) << c.output;
    EXPECT_EQ(report.error(), c.message) << c.output;
  }
}

// An invalid byte becomes U+FFFD, the bytes EF BF BD, both inside a report and in the line quoted
// by the error.
TEST(CheckOutput, DecodesInvalidUtf8Lossily) {
  auto report = read_check_output("KWELB_CHECK {\"errors\":[\"a\xff\"]}\n");
  ASSERT_TRUE(report) << report.error();
  EXPECT_EQ(report->errors, std::vector<std::string>{"a\xef\xbf\xbd"});
  EXPECT_EQ(read_check_output("bad \xc3\n").error(), CLOSED + " bad \xef\xbf\xbd");
}

TEST(CheckOutput, SecondsRoundHalvesUp) {
  struct Case {
    std::uint64_t ms;
    std::uint64_t seconds;
  };
  // 2500 giving 3 rules out rounding halves to even. UINT64_MAX ends in 615 and must round up,
  // which fails if 500 is added before dividing, because the sum wraps around.
  const Case cases[] = {{0, 0},    {499, 0},  {500, 1},    {1499, 1},
                        {2500, 3}, {2499, 2}, {60000, 60}, {UINT64_MAX, UINT64_MAX / 1000 + 1}};
  for (const Case& c : cases)
    EXPECT_EQ(seconds_from_elapsed_ms(c.ms), c.seconds) << c.ms;
}

}  // namespace
}  // namespace tolvaric::fmod
