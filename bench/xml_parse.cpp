// Throughput of reading a project's event files against reading them and running what the event
// reader runs on each: parse_objects, then relationship_destinations of "audioFile" in every
// SingleSound and of "banks" and "folder" in the Event object. Both figures come from the same
// run over the same files; the ratio is what we track (goal: at most 2).
//
// Usage: bench_xml_parse [project folder | --scale S] [rounds]
// The default project is a real fixture project (TOLVARIC_REAL_FIXTURES_DIR overrides its root);
// --scale S generates a project of S times the game's size (about 4,200 events at 1) in a
// temporary folder, removed afterwards.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "fixturegen/scale.h"
#include "fmod/project_files/metadata_files.h"
#include "fmod/xml/xml_object.h"
#include "fmod/xml/xml_readers.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

fs::path default_project() {
  const char* root = std::getenv("TOLVARIC_REAL_FIXTURES_DIR");
  return fs::path(root && *root ? root : TOLVARIC_REAL_FIXTURES) / "pt-recreation-2026";
}

// The baseline read: the whole file into a new string, as any reader that hands out the text must.
bool read_whole_file(const fs::path& path, std::string& result) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::string out;
  char buffer[65536];
  while (true) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  result = std::move(out);
  return true;
}

// What the event reader does with one file's text, reduced to a number the compiler must keep.
std::size_t read_event_text(const std::string& text) {
  std::size_t seen = 0;
  bool event_done = false;
  for (const tolvaric::fmod::XmlObject& object : tolvaric::fmod::parse_objects(text)) {
    ++seen;
    if (object.class_name == "SingleSound") {
      seen += tolvaric::fmod::relationship_destinations(object.body, "audioFile").size();
    } else if (!event_done && object.class_name == "Event") {
      event_done = true;
      seen += tolvaric::fmod::relationship_destinations(object.body, "banks").size();
      seen += tolvaric::fmod::relationship_destinations(object.body, "folder").size();
    }
  }
  return seen;
}

double seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

}  // namespace

// A generated project's folder, removed with everything in it on destruction.
struct GeneratedProject {
  fs::path root;
  ~GeneratedProject() {
    std::error_code ec;
    if (!root.empty()) fs::remove_all(root, ec);
  }
};

int main(int argc, char** argv) {
  const std::string first = argc > 1 ? argv[1] : "";
  const bool generate = first == "--scale";
  const int rounds_arg = generate ? 3 : 2;
  const int rounds = argc > rounds_arg ? std::max(1, std::atoi(argv[rounds_arg])) : 20;
  GeneratedProject generated;
  fs::path project = first.empty() ? default_project() : fs::path(first);
  if (generate) {
    const double scale = argc > 2 ? std::atof(argv[2]) : 1.0;
    generated.root =
        fs::temp_directory_path() / ("tolvaric-bench-xml-parse-" + std::to_string(::getpid()));
    auto made = tolvaric::fixturegen::make_scale_project(generated.root, scale, 42);
    if (!made) {
      std::fprintf(stderr, "cannot generate the project: %s\n", made.error().c_str());
      return 1;
    }
    project = made->root;
  }
  const fs::path event_folder = project / "Metadata" / "Event";

  const std::vector<fs::path> files = tolvaric::fmod::list_xml_files(event_folder);
  if (files.empty()) {
    std::fprintf(stderr, "no event files under %s\n", event_folder.c_str());
    return 1;
  }

  std::string bytes;
  std::size_t total_bytes = 0;
  for (const fs::path& file : files) {
    if (!read_whole_file(file, bytes)) {
      std::fprintf(stderr, "cannot read %s\n", file.c_str());
      return 1;
    }
    total_bytes += bytes.size();
  }

  // As the engine reads metadata: the whole file as lossy UTF-8 text.
  const auto read_text = [&](const fs::path& file) {
    bytes = tolvaric::fmod::read_text_lossy(file).value_or(std::string());
  };

  // The three measurements interleave file by file, so that a busy machine slows all of them
  // alike, and take turns at going first, so that none always finds the file freshly read.
  std::array<Clock::duration, 3> times{};
  std::size_t sink = 0;
  const std::array<std::function<void(const fs::path&)>, 3> measured = {
      [&](const fs::path& file) {
        read_whole_file(file, bytes);
        sink += bytes.size();
      },
      [&](const fs::path& file) {
        read_text(file);
        sink += bytes.size();
      },
      [&](const fs::path& file) {
        read_text(file);
        sink += read_event_text(bytes);
      },
  };
  std::size_t turn = 0;
  for (int round = 0; round < rounds; ++round) {
    for (const fs::path& file : files) {
      ++turn;
      for (std::size_t k = 0; k < measured.size(); ++k) {
        const std::size_t which = (turn + k) % measured.size();
        const auto start = Clock::now();
        measured[which](file);
        times[which] += Clock::now() - start;
      }
    }
  }
  const Clock::duration read_time = times[0];
  const Clock::duration text_time = times[1];
  const Clock::duration parse_time = times[2];

  const double megabytes = static_cast<double>(total_bytes) * rounds / 1e6;
  const double read_mbs = megabytes / seconds(read_time);
  const double text_mbs = megabytes / seconds(text_time);
  const double parse_mbs = megabytes / seconds(parse_time);
  std::printf("project: %s\n", project.c_str());
  std::printf("event files: %zu, %.2f MB, %d rounds (checksum %zu)\n", files.size(),
              static_cast<double>(total_bytes) / 1e6, rounds, sink);
  std::printf("read bytes only:                   %8.1f MB/s\n", read_mbs);
  std::printf("read as text (UTF-8 check):        %8.1f MB/s\n", text_mbs);
  std::printf("read as text + parse:              %8.1f MB/s\n", parse_mbs);
  std::printf("ratio (read+parse / read bytes):   %8.2f\n", read_mbs / parse_mbs);
  std::printf("ratio (read+parse / read as text): %8.2f\n", text_mbs / parse_mbs);
  return 0;
}
