// The game folder lookup and show-in-folder, with temporary environment folders and the
// recording host.

#include "common/test_support.h"
#include "lib/desktop_paths.h"
#include "lib/fake_host.h"

#include <gtest/gtest.h>

namespace tolvaric::testing {
namespace {

namespace fs = std::filesystem;

// The bank file is what makes a folder count as a game folder here. A case that must not qualify
// leaves it out.
void make_game(const fs::path& folder) {
  write_file(folder / "sound" / "masterbank.bank", "bank");
}

// One lookup scenario. The temporary folders differ for each case, so expected holds a symbolic
// word that the loop turns into a path.
struct GameCase {
  std::string name;
  std::optional<std::string> hint;  // bytes of the hint file; nullopt: no file
  bool hint_game = false;           // the folder the hint names is a game folder
  bool default_game = false;        // LOCALAPPDATA/WarThunder is a game folder
  bool appdata_set = true;
  bool local_set = true;
  std::string expected;  // "hint", "default" or ""
};

TEST(GameFolder, HintFileThenDefaultFolder) {
  const std::string bom = "\xEF\xBB\xBF";
  // The extra member x shows that a hint file may hold more than path and still be used.
  auto hint_json = [](const std::string& path) { return Json{{"path", path}, {"x", 1}}.dump(); };
  // Marks the place of the hint folder in the table's texts, since the real path is known only
  // once the loop has made its temporary folder.
  const std::string HINT_PATH = "@HINT@";
  const std::vector<GameCase> cases = {
      {"hint with two byte-order marks wins over the default", bom + bom + hint_json(HINT_PATH),
       true, true, true, true, "hint"},
      {"hint without marks", hint_json(HINT_PATH), true, false, true, true, "hint"},
      {"path is a number", R"({"path":5})", true, true, true, true, "default"},
      {"path is an array", R"({"path":["/x"]})", true, true, true, true, "default"},
      {"path is null", R"({"path":null})", true, true, true, true, "default"},
      {"not an object", R"(["/x"])", true, true, true, true, "default"},
      {"syntax error", R"({"path":)", true, true, true, true, "default"},
      {"trailing text", hint_json(HINT_PATH) + " x", true, true, true, true, "default"},
      {"invalid UTF-8", "{\"path\":\"/a\xff\"}", true, true, true, true, "default"},
      {"hint folder without the bank", hint_json(HINT_PATH), false, true, true, true, "default"},
      {"no hint file", std::nullopt, false, true, true, true, "default"},
      {"neither qualifies", hint_json(HINT_PATH), false, false, true, true, ""},
      {"both variables unset", hint_json(HINT_PATH), true, true, false, false, ""},
  };
  // Each case gets new folders, variables and driver, so no hint or game folder carries over from
  // the case before.
  for (const GameCase& c : cases) {
    TempDir root;
    fs::path appdata = root / "appdata";
    fs::path local = root / "local";
    fs::path hint_folder = root / "games" / "War Thunder";
    if (c.hint_game) make_game(hint_folder);
    if (c.default_game) make_game(local / "WarThunder");
    if (c.hint) {
      std::string bytes = *c.hint;
      // The path is put in after the JSON text was built, so it gets no escaping and must not
      // contain a quote or backslash. Texts without the marker, such as the one where path is 5,
      // are written unchanged.
      if (auto at = bytes.find(HINT_PATH); at != std::string::npos)
        bytes.replace(at, HINT_PATH.size(), hint_folder.string());
      write_file(appdata / "kwelb-manager" / "war-thunder-path.json", bytes);
    }
    // With both unset, the XDG stand-ins point at empty folders.
    ScopedEnv a("APPDATA", c.appdata_set ? std::optional(appdata.string()) : std::nullopt);
    // The environment is in place before the driver is built and the lookup runs, and each
    // ScopedEnv stays alive until the end of the case.
    ScopedEnv l("LOCALAPPDATA", c.local_set ? std::optional(local.string()) : std::nullopt);
    ScopedEnv xc("XDG_CONFIG_HOME", (root / "xdg-config").string());
    ScopedEnv xd("XDG_DATA_HOME", (root / "xdg-data").string());
    // For example, "default" becomes the WarThunder folder under local. An empty word stays an
    // empty string, which the command answers as a pair of quotes and not as null or a failure.
    std::string expected = c.expected == "hint"      ? hint_folder.string()
                           : c.expected == "default" ? (local / "WarThunder").string()
                                                     : "";
    CommandDriver driver;
    EXPECT_EQ(driver.call("fmod_game_folder"), CommandReply::json(Json(expected).dump())) << c.name;
  }
}

TEST(GameFolder, XdgFoldersStandInWhenTheWindowsVariablesAreUnset) {
  TempDir root;
  ScopedEnv a("APPDATA", std::nullopt);
  ScopedEnv l("LOCALAPPDATA", std::nullopt);
  // With XDG_CONFIG_HOME unset, the configuration folder falls back to .config under HOME, while
  // XDG_DATA_HOME is set and used directly. One test thus covers both the fallback and the plain
  // reading.
  ScopedEnv xc("XDG_CONFIG_HOME", std::nullopt);
  ScopedEnv xd("XDG_DATA_HOME", (root / "data").string());
  ScopedEnv home("HOME", (root / "home").string());
  EXPECT_EQ(app_data_folder(), root / "home" / ".config");
  EXPECT_EQ(local_app_data_folder(), root / "data");

  fs::path hinted = root / "wt";
  make_game(hinted);
  write_file(root / "home" / ".config" / "kwelb-manager" / "war-thunder-path.json",
             Json{{"path", hinted.string()}}.dump());
  EXPECT_EQ(detect_game_folder(), hinted.string());
  // Removing the home folder takes the hint file with it, so the second lookup must find the
  // default folder. It also shows that the first result is not remembered between calls.
  fs::remove_all(root / "home");
  make_game(root / "data" / "WarThunder");
  EXPECT_EQ(detect_game_folder(), (root / "data" / "WarThunder").string());
}

TEST(ShowInFolder, FoldersOpenFilesAreShownAndNothingElseStarts) {
  TempDir root;
  fs::path folder = root / "Projeto novo";
  fs::path file = folder / "manifest 1.json";
  write_file(file, "{}");
  // The link checks that the path is shown as given: the expected URI names link.json and not the
  // file it points to.
  fs::create_symlink(file, root / "link.json");
  // started holds entries of the form program|argument, and shown holds the URIs handed to the
  // file manager. Comparing both in each case catches a call that does the right thing and
  // something extra.
  struct Case {
    std::string name;
    std::string full_path;
    bool file_manager_answers;
    std::string reply;
    std::vector<std::string> started;
    std::vector<std::string> shown;
  };
  // The two blanks become %20, while the temporary folder's own path is inserted unescaped. The
  // comparison therefore needs that path to consist of plain characters.
  const std::string uri = "file://" + root.path().string() + "/Projeto%20novo/manifest%201.json";
  const std::vector<Case> cases = {
      {"blank", "   ", true, "false", {}, {}},
      {"relative", "Projeto novo/manifest 1.json", true, "false", {}, {}},
      {"missing", (root / "nothing.json").string(), true, "false", {}, {}},
      {"folder", folder.string(), true, "true", {"xdg-open|" + folder.string()}, {}},
      {"file with blanks around it", "  " + file.string() + "\t", true, "true", {}, {uri}},
      {"file without a file manager",
       file.string(),
       false,
       "true",
       {"xdg-open|" + folder.string()},
       {}},
      {"link to a file",
       (root / "link.json").string(),
       true,
       "true",
       {},
       {"file://" + root.path().string() + "/link.json"}},
  };
  for (const Case& c : cases) {
    CommandDriver driver;
    // When no file manager answers, a file falls back to opening its parent folder: manifest
    // 1.json leads to xdg-open with the Projeto novo folder, and the reply is still true.
    driver.host().set_file_manager_answers(c.file_manager_answers);
    EXPECT_EQ(driver.call("show_item_in_folder", Json{{"fullPath", c.full_path}}.dump()),
              CommandReply::json(c.reply))
        << c.name;
    EXPECT_EQ(driver.host().started_programs(), c.started) << c.name;
    std::vector<std::string> shown;
    // Each request must carry exactly one item. The lists are joined afterwards, so two requests
    // would also show up as a mismatch with the expected list.
    for (const auto& items : driver.host().shown_items()) {
      EXPECT_EQ(items.size(), 1u);
      shown.insert(shown.end(), items.begin(), items.end());
    }
    EXPECT_EQ(shown, c.shown) << c.name;
  }
}

TEST(ShowInFolder, AProgramThatCannotStartRefusesWithTheSystemText) {
  TempDir root;
  CommandDriver driver;
  // A folder is used because that route starts a program, which the host now fails to do. The
  // failure must come back as a refusal, unlike an unusable path, which is answered with false.
  driver.host().set_start_fails(true);
  EXPECT_EQ(driver.call("show_item_in_folder", Json{{"fullPath", root.path().string()}}.dump()),
            CommandReply::refusal("No such file or directory"));
}

TEST(ShowInFolder, FileUrisEscapeEveryByteThatIsNotPlain) {
  // Escaping works on bytes, not characters: ç is two bytes in UTF-8 and becomes %C3%A7. The
  // percent sign is escaped too, or a literal one would read as the start of an escape, while
  // slashes stay as separators.
  EXPECT_EQ(file_uri("/a b/ç#?%.wav"), "file:///a%20b/%C3%A7%23%3F%25.wav");
  // Letters, digits and the marks - _ . ~ pass through unchanged.
  EXPECT_EQ(file_uri("/plain/A-z_0.9~"), "file:///plain/A-z_0.9~");
}

}  // namespace
}  // namespace tolvaric::testing
