// The update package (gzip + tar) after its signature held: a release may still be built wrong.
// The first byte chooses whether the rest is the compressed package itself or a tar archive the
// harness compresses (so the tar reader is reached far more often). Nothing may land outside the
// folder it unpacks into, and no link left inside may point out of it.

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

#include "fuzz_input.h"
#include "updates/archive.h"

using namespace tolvaric;
using namespace tolvaric::updates;
namespace fs = std::filesystem;

namespace {

std::string gzip(std::string_view raw) {
  z_stream stream{};
  deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&stream, raw.size()) + 64, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.data()));
  stream.avail_in = static_cast<uInt>(raw.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

bool inside(const fs::path& folder, const fs::path& path) {
  const fs::path relative = path.lexically_normal().lexically_relative(folder);
  return !relative.empty() && *relative.begin() != "..";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view rest = fuzz::bytes_of(data + 1, size - 1);
  const std::string package = (data[0] & 1) != 0 ? gzip(rest) : std::string(rest);
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(package.data()),
                                            package.size());
  (void)gunzip(bytes, std::size_t{1} << 26);

  const fs::path scratch = fuzz::scratch_folder() / "package";
  const fs::path destination = scratch / "tree";
  std::error_code ignored;
  fs::remove_all(scratch, ignored);
  fs::create_directories(destination);
  (void)extract_tar_gz(bytes, destination);

  for (const auto& entry : fs::directory_iterator(scratch, ignored))
    fuzz::require(entry.path().filename() == "tree", "nothing lands beside the folder");
  for (auto it = fs::recursive_directory_iterator(destination, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    if (!it->is_symlink(ignored)) continue;
    const fs::path target = fs::read_symlink(it->path(), ignored);
    fuzz::require(!target.is_absolute() && inside(destination, it->path().parent_path() / target),
                  "a link stays inside the folder");
  }
  fs::remove_all(scratch, ignored);
  return 0;
}
