// The order in which a copy apply of the built program reaches the disk, read from the system
// calls it makes (strace): a power cut at any point must leave either no finished copy or a whole
// one whose manifest tells the truth.

#include "common/test_support.h"
#include "fixturegen/scenario.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tolvaric::engine_cli {
namespace {

namespace fs = std::filesystem;

// One finished system call: its name and its whole text (arguments, with the paths of its file
// descriptors, and result), in the order the calls ended. `began` counts the calls that had ended
// when it began: a call another thread made in the meantime ended between the two.
struct Call {
  std::string name;
  std::string text;
  std::size_t began = 0;
};

// strace -f splits a call that another thread interrupts into an "<unfinished ...>" line and a
// "<... name resumed>" line; they are put back together at the second.
std::vector<Call> read_trace(const fs::path& file) {
  std::vector<Call> calls;
  std::map<std::string, std::pair<std::string, std::size_t>> unfinished;  // by thread id
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    const std::size_t space = line.find(' ');
    if (space == std::string::npos) continue;
    const std::string thread = line.substr(0, space);
    std::string rest = line.substr(space + 1);
    while (rest.starts_with(' '))
      rest.erase(0, 1);
    std::size_t began = calls.size();
    if (const std::size_t at = rest.find(" <unfinished ...>"); at != std::string::npos) {
      unfinished[thread] = {rest.substr(0, at), began};
      continue;
    }
    if (rest.starts_with("<... ")) {
      const std::size_t resumed = rest.find(" resumed>");
      if (resumed == std::string::npos) continue;
      const auto& [start, began_at] = unfinished[thread];
      rest = start + rest.substr(resumed + 9);
      began = began_at;
      unfinished.erase(thread);
    }
    const std::size_t paren = rest.find('(');
    if (paren == std::string::npos) continue;
    // A short line (a resumed call's is) has its result padded out to a column.
    if (const std::size_t result = rest.rfind(" = "); result != std::string::npos) {
      std::size_t close = result;
      while (close > 0 && rest[close - 1] == ' ')
        --close;
      rest.erase(close, result - close);
    }
    calls.push_back({rest.substr(0, paren), rest, began});
  }
  return calls;
}

bool succeeded(const Call& call) {
  return call.text.find(") = 0") != std::string::npos ||
         (call.name == "openat" && call.text.find(") = -1") == std::string::npos);
}

bool contains(const Call& call, const std::string& text) {
  return call.text.find(text) != std::string::npos;
}

TEST(CopyDurability, FilesAndFoldersReachTheDiskBeforeTheManifestAndTheManifestBeforeTheName) {
  if (std::system("strace -qq -o /dev/null true >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "strace cannot trace programs here";
  }
  testing::TempDir dir;
  auto pair = fixturegen::make_scenario_pair(dir / "pair", 7);
  ASSERT_TRUE(pair.has_value()) << pair.error();
  const fs::path out = dir / "out";
  const fs::path trace = dir / "trace.txt";
  // The leak checker of a sanitizer build cannot run under a tracer and would fail the run at
  // its end; the trace is what this test reads.
  const std::string command =
      "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" "
      "strace -f -qq -y -s 4096 -o '" +
      trace.string() + "' -e trace=openat,fsync,fdatasync,syncfs,rename,renameat,renameat2 '" +
      TOLVARIC_ENGINE_PROGRAM + "' apply '" + pair->target.root.string() + "' '" +
      pair->donor.root.string() + "' --mode copy --output '" + out.string() +
      "' --scope changes >'" + (dir / "result.json").string() + "' 2>/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  const std::vector<Call> calls = read_trace(trace);
  ASSERT_FALSE(calls.empty());

  std::vector<fs::path> finished;
  for (const auto& entry : fs::directory_iterator(out))
    finished.push_back(entry.path());
  ASSERT_EQ(finished.size(), 1u);
  const std::string copy = finished.front().string();
  const std::string partial = (out / "kwelb-fmod-migration-partial-").string();
  const std::string manifest_name = "kwelb-fmod-migration-manifest.json";
  const std::string manifest_temporary = "/." + manifest_name + ".kwelb-tmp-";

  const auto first = [&](std::size_t from, const auto& wanted) -> std::optional<std::size_t> {
    for (std::size_t i = from; i < calls.size(); ++i) {
      if (succeeded(calls[i]) && wanted(calls[i])) return i;
    }
    return std::nullopt;
  };
  // The one flush of the whole file system, from inside the working folder.
  const auto flushed =
      first(0, [&](const Call& c) { return c.name == "syncfs" && contains(c, "<" + partial); });
  ASSERT_TRUE(flushed) << "no syncfs of the copy's file system";
  // Every file of the copy (the project and the apply's writes) was made or renamed into place
  // before it began; only the manifest comes after.
  for (std::size_t i = calls[*flushed].began; i < calls.size(); ++i) {
    const Call& c = calls[i];
    const bool creates = c.name == "openat" && contains(c, "O_CREAT") && contains(c, partial);
    const bool renames = c.name.starts_with("rename") && contains(c, "\"" + partial) &&
                         !contains(c, "\"" + copy + "\"");
    if ((creates || renames) && !contains(c, manifest_temporary)) {
      ADD_FAILURE() << "written after the flush: " << c.text;
    }
  }
  // The manifest: a temporary file, flushed, renamed into place, and its folder flushed.
  const auto made = first(*flushed, [&](const Call& c) {
    return c.name == "openat" && contains(c, "O_CREAT") && contains(c, manifest_temporary);
  });
  ASSERT_TRUE(made) << "the manifest is not written through a temporary file";
  const auto synced = first(
      *made, [&](const Call& c) { return c.name == "fsync" && contains(c, manifest_temporary); });
  ASSERT_TRUE(synced) << "the manifest's temporary file is never flushed";
  const auto renamed = first(*synced, [&](const Call& c) {
    return c.name.starts_with("rename") && contains(c, manifest_temporary) &&
           contains(c, "/" + manifest_name + "\"");
  });
  ASSERT_TRUE(renamed) << "the manifest's temporary file is never renamed into place";
  const auto folder_synced = first(*renamed, [&](const Call& c) {
    return c.name == "fsync" && contains(c, "<" + partial) && contains(c, ">)") &&
           !contains(c, "/" + manifest_name) && !contains(c, manifest_temporary);
  });
  ASSERT_TRUE(folder_synced) << "the copy's folder is never flushed after the manifest";
  // Only then does the copy take its name, and the name reaches the disk.
  const auto named = first(*folder_synced, [&](const Call& c) {
    return c.name.starts_with("rename") && contains(c, "\"" + partial) &&
           contains(c, "\"" + copy + "\"");
  });
  ASSERT_TRUE(named) << "the copy does not take its name after its manifest";
  const auto name_synced = first(*named, [&](const Call& c) {
    return c.name == "fsync" && contains(c, "<" + out.string() + ">)");
  });
  EXPECT_TRUE(name_synced) << "the output folder is never flushed after the copy took its name";
}

}  // namespace
}  // namespace tolvaric::engine_cli
