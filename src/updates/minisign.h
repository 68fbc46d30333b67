#pragma once
// Minisign public keys and signatures, checked with libsodium.

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace tolvaric::updates {

struct MinisignPublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};

// Reads a public key given as the Base64 text of a whole minisign public-key file (comment line
// and key line), as the file's text itself, or as its key line alone.
[[nodiscard]] std::expected<MinisignPublicKey, std::string> parse_minisign_public_key(
    std::string_view text);

// A minisign signature file read into its parts; nothing is verified yet.
struct MinisignSignature {
  // "ED": the signature is over the BLAKE2b-512 digest of the message; "Ed": over the message.
  bool prehashed = true;
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;
  // Over the signature and the trusted comment.
  std::array<std::uint8_t, 64> comment_signature{};
};

// Reads the text of a .minisig file or that text in Base64.
[[nodiscard]] std::expected<MinisignSignature, std::string> parse_minisign_signature(
    std::string_view text);

// Checks a minisign signature over a message: the key id must be the key's, the signature (plain
// Ed25519 or over the BLAKE2b-512 digest of the message) must hold, and so must the signature over
// the trusted comment. Answers the trusted comment, which only now can be believed.
[[nodiscard]] std::expected<std::string, std::string> verify_minisign(
    const MinisignPublicKey& key, std::string_view signature,
    std::span<const std::uint8_t> message);

// The same over the content of a file, read in pieces for the usual prehashed signatures.
[[nodiscard]] std::expected<std::string, std::string> verify_minisign_file(
    const MinisignPublicKey& key, std::string_view signature, const std::filesystem::path& file);

// The key id as minisign prints it: the little-endian number in upper-case hexadecimal, without
// leading zeros.
std::string format_key_id(const std::array<std::uint8_t, 8>& key_id);

}  // namespace tolvaric::updates
