#pragma once
// Update packages for the tests: small tar.gz archives written entry by entry, and minisign
// signatures made by Debian's minisign with a key pair generated for the test and thrown away.

#include "common/test_support.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tolvaric::testing {

struct TarEntry {
  TarEntry(std::string entry_name, char entry_type = '0', std::string entry_data = {},
           std::string entry_link = {}, unsigned entry_mode = 0644)
      : name(std::move(entry_name)),
        type(entry_type),
        data(std::move(entry_data)),
        link(std::move(entry_link)),
        mode(entry_mode) {}
  std::string name;
  char type = '0';  // '0' file, '5' folder, '2' symbolic link, '1' hard link
  std::string data;
  std::string link;
  unsigned mode = 0644;
};

// A gzip-compressed ustar archive of the entries, in order.
std::string make_tar_gz(const std::vector<TarEntry>& entries);

std::string to_base64(const std::string& bytes);

// The trusted comment a release's signature carries: the program, the version it vouches for, the
// platform and the time it was signed.
std::string release_comment(const std::string& version,
                            const std::string& platform = "linux-x86_64");

class ThrowAwayKey {
 public:
  ThrowAwayKey();
  // The Base64 text of the public-key file, the form the updater is configured with.
  std::string public_key() const;
  // The .minisig text of a signature over `bytes`; `legacy` signs the bytes themselves instead of
  // their BLAKE2b-512 digest.
  std::string sign(const std::string& bytes,
                   const std::string& trusted_comment = release_comment("1.3.0"),
                   bool legacy = false) const;
  std::filesystem::path secret_key_file() const { return dir_.path() / "key.sec"; }

 private:
  TempDir dir_;
};

}  // namespace tolvaric::testing
