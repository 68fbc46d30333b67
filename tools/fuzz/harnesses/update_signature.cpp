// Minisign public keys and signatures as a feed or a build setting may carry them: any bytes, cut
// at NULs into a key text, a signature text and a message. A signature verifies for its message
// only, the same in memory and over a file, and a trusted comment is held to the release it names.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz_input.h"
#include "updates/minisign.h"
#include "updates/signed_release.h"

using namespace tolvaric;
using namespace tolvaric::updates;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto parts = fuzz::split_parts(fuzz::bytes_of(data, size), 3);
  const std::string_view key_text = parts[0];
  const std::string_view signature_text = parts.size() > 1 ? parts[1] : parts[0];
  const std::string_view message = parts.size() > 2 ? parts[2] : std::string_view();

  const auto key = parse_minisign_public_key(key_text);
  const auto signature = parse_minisign_signature(signature_text);
  if (signature) (void)check_signed_release(signature->trusted_comment, "1.3.0", "1.2.1");
  (void)check_signed_release(signature_text, "1.3.0", "1.2.1");
  if (key) {
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(message.data()),
                                              message.size());
    const auto verified = verify_minisign(*key, signature_text, bytes);
    // The check over a file, read in pieces, answers exactly what the check in memory does.
    const std::filesystem::path file = fuzz::scratch_folder() / "package";
    {
      std::ofstream out(file, std::ios::binary | std::ios::trunc);
      out.write(message.data(), static_cast<std::streamsize>(message.size()));
    }
    const auto from_file = verify_minisign_file(*key, signature_text, file);
    fuzz::require(verified.has_value() == from_file.has_value() &&
                      (verified ? *verified == *from_file : verified.error() == from_file.error()),
                  "the file check answers as the memory check");
    if (verified) {
      fuzz::require(signature && *verified == signature->trusted_comment,
                    "a verified signature answers its own trusted comment");
      std::string other(message);
      other.push_back('x');
      const std::span<const std::uint8_t> changed(
          reinterpret_cast<const std::uint8_t*>(other.data()), other.size());
      fuzz::require(!verify_minisign(*key, signature_text, changed),
                    "a signature holds for its message only");
    }
    if (signature && signature->key_id == key->key_id && !verified)
      fuzz::require(verified.error().find("another key") == std::string::npos,
                    "a signature of the key's id is not called another key's");
  }
  return 0;
}
