// How the time of the readers and the transplant grows on the hostile inputs that once made them
// quadratic or abort: a very long automation track id, a relationship whose destination lines
// never close, thousands of automation tracks to cut, and a check report with a great many
// objects. Each input is timed at a base size and at twice and four times that size; the figures
// to watch are the ratios, which stay near 2 for work that grows linearly (4 would mean
// quadratic).
//
// Usage: bench_hostile_inputs [scale] [rounds]   (scale multiplies the base sizes, default 1)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "fmod/studio_check/studio_report.h"
#include "fmod/xml/event_transplant.h"
#include "fmod/xml/xml_readers.h"

using namespace tolvaric::fmod;
using Clock = std::chrono::steady_clock;

namespace {

struct Record {
  std::string id = "{event}";
  std::string path = "event:/e";
  std::string name = "e";
  std::optional<std::string> folderId;
  std::vector<std::string> banks;
};

std::string track_file(const std::vector<std::pair<std::string, bool>>& tracks) {
  std::string text = "<objects>\n\t<object class=\"Event\" id=\"{event}\">\n";
  text += "\t\t<relationship name=\"automationTracks\">\n";
  for (const auto& [id, cut] : tracks)
    text += "\t\t\t<destination>" + id + "</destination>\n";
  text += "\t\t</relationship>\n\t</object>\n";
  for (const auto& [id, cut] : tracks) {
    text += "\t<object class=\"AutomationTrack\" id=\"" + id + "\">\n";
    text += "\t\t<relationship name=\"automator\">\n\t\t\t<destination>";
    text += cut ? "{cut}" : "{keep}";
    text += "</destination>\n\t\t</relationship>\n\t</object>\n";
  }
  return text + "</objects>\n";
}

struct Input {
  const char* name;
  std::size_t base;  // size parameter at scale 1
  std::function<std::string(std::size_t)> make;
  std::function<std::size_t(const std::string&)> run;
};

double median_seconds(const Input& input, const std::string& text, int rounds) {
  std::vector<double> times;
  std::size_t keep = 0;
  for (int r = 0; r < rounds; ++r) {
    const auto start = Clock::now();
    keep += input.run(text);
    times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
  }
  if (keep == static_cast<std::size_t>(-1)) std::puts("");
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const double scale = argc > 1 ? std::atof(argv[1]) : 1.0;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
  if (scale <= 0 || rounds <= 0) {
    std::fprintf(stderr, "usage: bench_hostile_inputs [scale] [rounds]\n");
    return 2;
  }
  const TransplantOptions cut_options{{"{cut}"}, {}};
  const Record record;
  const std::vector<Input> inputs = {
      {"long automation track id (characters)", 400'000,
       [](std::size_t n) {
         return track_file({{"{" + std::string(n, 'x') + "}", true}, {"{k}", false}});
       },
       [&](const std::string& text) {
         return transplant_event_xml(text, "", record, cut_options).size();
       }},
      {"destination lines that never close (lines)", 400'000,
       [](std::size_t n) {
         std::string text = "<relationship name=\"r\">\n";
         for (std::size_t i = 0; i < n; ++i)
           text += "\t<destination>{open-" + std::to_string(i) + "}\n";
         return text + "\t<destination>{last}</destination>\n</relationship>";
       },
       [](const std::string& text) { return relationship_destinations(text, "r").size(); }},
      {"automation tracks to cut (tracks)", 10'000,
       [](std::size_t n) {
         std::vector<std::pair<std::string, bool>> tracks;
         tracks.reserve(n);
         for (std::size_t i = 0; i < n; ++i)
           tracks.emplace_back("{t" + std::to_string(i) + "}", i % 2 == 0);
         return track_file(tracks);
       },
       [&](const std::string& text) {
         return transplant_event_xml(text, "", record, cut_options).size();
       }},
      {"check report objects (objects)", 100'000,
       [](std::size_t n) {
         std::string text = R"({"checked":1,"x":[)";
         for (std::size_t i = 0; i < n; ++i)
           text += i == 0 ? "{}" : ",{}";
         return text + "]}";
       },
       [](const std::string& text) {
         auto report = read_studio_check(text);
         return report ? static_cast<std::size_t>(report->checked) : 0;
       }},
  };

  std::printf("%-44s %10s %10s %10s %8s %8s\n", "input", "n", "t(n) ms", "t(2n) ms", "2n/n",
              "4n/2n");
  for (const Input& input : inputs) {
    const auto n = static_cast<std::size_t>(static_cast<double>(input.base) * scale);
    double times[3];
    for (int k = 0; k < 3; ++k) {
      const std::string text = input.make(n << k);
      times[k] = median_seconds(input, text, rounds);
    }
    std::printf("%-44s %10zu %10.2f %10.2f %8.2f %8.2f\n", input.name, n, times[0] * 1e3,
                times[1] * 1e3, times[1] / times[0], times[2] / times[1]);
  }
  return 0;
}
