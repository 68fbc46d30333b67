#include "fmod/plan_records/selection_mode.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace tolvaric::fmod {
namespace {

// Every mode with the exact text the page sends and the plan's summary carries; each text reads
// back as its mode, in both readings.
TEST(SelectionModeTexts, EveryModeHasItsTextAndReadsBack) {
  const std::vector<std::pair<SelectionMode, std::string_view>> modes{
      {SelectionMode::All, "all"},
      {SelectionMode::EventFolders, "event_folders"},
      {SelectionMode::Banks, "banks"}};
  for (const auto& [mode, text] : modes) {
    EXPECT_EQ(to_text(mode), text);
    EXPECT_EQ(parse_selection_mode_name(text), mode) << text;
    EXPECT_EQ(parse_selection_mode(text), mode) << text;
  }
  // The usage text lists every mode once, in this order.
  std::vector<SelectionMode> listed(SELECTION_MODES.begin(), SELECTION_MODES.end());
  EXPECT_EQ(listed, (std::vector<SelectionMode>{SelectionMode::All, SelectionMode::EventFolders,
                                                SelectionMode::Banks}));
}

// A near miss is no mode for the strict reading, and the whole selection for the page's: it must
// never narrow or widen into another mode.
TEST(SelectionModeTexts, NearMissesReadAsNothingOrAsAll) {
  for (std::string_view near_miss :
       {"", "Banks", " banks", "banks ", "event-folders", "EVENT_FOLDERS", "bank", "all\n"}) {
    EXPECT_EQ(parse_selection_mode_name(near_miss), std::nullopt) << near_miss;
    EXPECT_EQ(parse_selection_mode(near_miss), SelectionMode::All) << near_miss;
  }
}

}  // namespace
}  // namespace tolvaric::fmod
