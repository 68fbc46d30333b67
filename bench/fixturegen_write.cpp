// Writes the generated game-scale project and the ten-times project and sets that time beside
// a baseline taken in the same run on the same files: `cp -a` of the written project.
//
//   bench_fixturegen_write [--scale F]... [--dir FOLDER] [--keep]
//
// Without --scale it measures scales 1 and 10. One JSON line per scale on standard output.

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "fixturegen/scale.h"
#include "support/json.h"

namespace fs = std::filesystem;
using namespace tolvaric;

namespace {

std::uint64_t disk_bytes(const fs::path& root) {
  std::uint64_t total = 0;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::end(it); ++it) {
    struct stat st {};
    if (::lstat(it->path().c_str(), &st) == 0)
      total += static_cast<std::uint64_t>(st.st_blocks) * 512;
  }
  return total;
}

std::string quoted(const fs::path& p) {
  std::string out = "'";
  for (char c : p.string())
    out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<double> scales;
  fs::path dir = fs::temp_directory_path() / "tolvaric-bench-fixturegen";
  bool keep = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--scale" && i + 1 < argc) {
      scales.push_back(std::atof(argv[++i]));
    } else if (a == "--dir" && i + 1 < argc) {
      dir = argv[++i];
    } else if (a == "--keep") {
      keep = true;
    } else {
      std::cerr << "usage: bench_fixturegen_write [--scale F]... [--dir FOLDER] [--keep]\n";
      return 2;
    }
  }
  if (scales.empty()) scales = {1.0, 10.0};
  for (double scale : scales) {
    const fs::path project = dir / ("scale-" + std::to_string(scale));
    const fs::path copy = dir / ("copy-" + std::to_string(scale));
    fs::remove_all(project);
    fs::remove_all(copy);
    auto written = fixturegen::make_scale_project(project, scale, 1);
    if (!written) {
      std::cerr << written.error() << '\n';
      return 1;
    }
    const auto start = std::chrono::steady_clock::now();
    if (std::system(("cp -a " + quoted(project) + " " + quoted(copy)).c_str()) != 0) {
      std::cerr << "cp -a failed\n";
      return 1;
    }
    const double cp_seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    Json line = written->to_json();
    line["diskBytes"] = disk_bytes(project);
    line["cpSeconds"] = cp_seconds;
    line["writeToCpRatio"] = written->write_seconds / cp_seconds;
    // One line per project as soon as it is measured.
    std::cout << to_compact_json(line) << '\n' << std::flush;
    fs::remove_all(copy);
    if (!keep) fs::remove_all(project);
  }
  return 0;
}
