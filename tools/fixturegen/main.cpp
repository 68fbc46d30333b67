// tolvaric-fixturegen: writes generated FMOD Studio projects for tests, benchmarks and manual runs.
//
//   tolvaric-fixturegen scenario FOLDER [--seed N] [--spread-ms MS] [--filler N] [--indent-spaces
//   N] tolvaric-fixturegen scale FOLDER [--scale F] [--seed N]
//
// Prints one JSON document describing what was written on standard output; errors go to standard
// error with exit status 1.

#include <charconv>
#include <cstdint>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "fixturegen/scale.h"
#include "fixturegen/scenario.h"
#include "support/json.h"

namespace {

using namespace tolvaric;
using namespace tolvaric::fixturegen;

int usage() {
  std::cerr << "usage: tolvaric-fixturegen scenario FOLDER [--seed N] [--spread-ms MS] "
               "[--filler N] [--indent-spaces N]\n"
               "       tolvaric-fixturegen scale FOLDER [--scale F] [--seed N]\n";
  return 2;
}

template <typename T>
bool parse_number(std::string_view text, T& out) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

// An exception ends the program through std::terminate, which names it.
// NOLINTNEXTLINE(bugprone-exception-escape)
int main(int argc, char** argv) {
  std::vector<std::string_view> args(argv + 1, argv + argc);
  if (args.size() < 2) return usage();
  const std::string_view command = args[0];
  const std::string folder(args[1]);
  std::uint64_t seed = 1;
  double scale = 1.0;
  ScenarioOptions options;
  for (std::size_t i = 2; i < args.size(); ++i) {
    if (i + 1 >= args.size()) return usage();
    std::string_view name = args[i], value = args[++i];
    bool ok = true;
    if (name == "--seed") {
      ok = parse_number(value, seed);
    } else if (name == "--scale") {
      ok = parse_number(value, scale) && scale > 0;
    } else if (name == "--spread-ms") {
      ok = parse_number(value, options.base_spread_ms);
    } else if (name == "--filler") {
      ok = parse_number(value, options.filler_events);
    } else if (name == "--indent-spaces") {
      int spaces = 0;
      ok = parse_number(value, spaces) && spaces > 0 && spaces <= 16;
      if (ok) options.indent = std::string(static_cast<std::size_t>(spaces), ' ');
    } else {
      ok = false;
    }
    if (!ok) return usage();
  }
  if (command == "scenario") {
    auto pair = make_scenario_pair(folder, seed, options);
    if (!pair) {
      std::cerr << pair.error() << '\n';
      return 1;
    }
    Json j = pair->to_json();
    j["target"].erase("fileTimesMs");
    j["donor"].erase("fileTimesMs");
    std::cout << to_pretty_json(j) << '\n';
    return 0;
  }
  if (command == "scale") {
    auto project = make_scale_project(folder, scale, seed);
    if (!project) {
      std::cerr << project.error() << '\n';
      return 1;
    }
    std::cout << to_pretty_json(project->to_json()) << '\n';
    return 0;
  }
  return usage();
}
