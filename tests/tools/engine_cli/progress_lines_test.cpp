#include "engine_cli/progress_lines.h"

#include "support/json.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace tolvaric::engine_cli {
namespace {

TEST(ProgressLines, WritesOneWholeJsonLinePerRecordFromManyThreads) {
  std::ostringstream stream;
  ProgressLines lines(stream);
  const fmod::ProgressCallback callback = lines.callback();
  constexpr int THREADS = 8;
  constexpr int RECORDS = 500;
  std::vector<std::thread> threads;
  for (int t = 0; t < THREADS; ++t) {
    threads.emplace_back([&callback, t] {
      for (int i = 0; i < RECORDS; ++i) {
        fmod::Progress progress;
        progress.phase = "Lendo indice de eventos";
        progress.current = static_cast<std::uint64_t>(i);
        progress.detail = "thread " + std::to_string(t) + " " + std::string(40, 'x');
        callback(progress);
      }
    });
  }
  for (std::thread& thread : threads)
    thread.join();

  std::istringstream text(stream.str());
  int count = 0;
  for (std::string line; std::getline(text, line); ++count) {
    const Json record = Json::parse(line);
    EXPECT_EQ(record["phase"], "Lendo indice de eventos");
  }
  EXPECT_EQ(count, THREADS * RECORDS);
}

TEST(ProgressLines, LeavesAbsentFieldsOut) {
  std::ostringstream stream;
  ProgressLines lines(stream);
  fmod::Progress progress;
  progress.phase = "x";
  lines.write(progress);
  EXPECT_EQ(stream.str(), "{\"phase\":\"x\"}\n");
}

}  // namespace
}  // namespace tolvaric::engine_cli
