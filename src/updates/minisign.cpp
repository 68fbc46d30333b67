/*
 * Parses minisign public keys and signatures and checks a package against them with libsodium.
 * Both verify functions start with read_signature_for, which parses the signature text and
 * compares key ids, and end in finish_verify, which checks the second signature, the one over the
 * trusted comment. Between the two they differ in how they get at the message: one has it in
 * memory, the other reads a file. The trusted comment is returned only when both signatures hold.
 */
#include "updates/minisign.h"

#include "updates/file_error.h"
#include "updates/package_file.h"

#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <optional>
#include <ranges>
#include <stdexcept>
#include <vector>

namespace tolvaric::updates {
namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment:";
// Ends in a space, unlike the prefix above, because its exact length is cut off to get the
// comment's signed bytes.
constexpr std::string_view kTrustedPrefix = "trusted comment: ";

void ensure_sodium() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (sodium_init() < 0) throw std::runtime_error("libsodium could not be initialised");
  });
}

// Answers nothing for malformed text. Empty text decodes to zero bytes, so callers must check the
// size they expect.
std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text) {
  ensure_sodium();
  // An upper bound on the decoded size: 56 characters give 56 / 4 * 3 + 3 = 45, enough for the 42
  // bytes they hold. The vector is cut to the real length afterwards.
  std::vector<std::uint8_t> out(text.size() / 4 * 3 + 3);
  std::size_t length = 0;
  const char* end = nullptr;
  // Spaces and line breaks are skipped. Given an end pointer, libsodium stops at the first foreign
  // character without failing, so the end must be compared to refuse trailing text.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), " \t\r\n", &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size())
    return std::nullopt;
  out.resize(length);
  return out;
}

// The lines are views into `text`, which must outlive them. "a\r\nb\n" gives "a" and "b": the
// carriage return is dropped and a final newline adds no empty line.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::string_view trim(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front()))
    text.remove_prefix(1);
  while (!text.empty() && blank(text.back()))
    text.remove_suffix(1);
  return text;
}

// A minisign file comes either as its text or as the Base64 of its text.
std::string file_text(std::string_view given) {
  given = trim(given);
  if (given.starts_with(kUntrustedPrefix)) return std::string(given);
  // A bare key line is valid Base64 too, but decodes to bytes without the comment prefix. It then
  // falls through and is returned as given.
  if (const auto decoded = decode_base64(given)) {
    const std::string text(decoded->begin(), decoded->end());
    if (trim(text).starts_with(kUntrustedPrefix)) return text;
  }
  return std::string(given);
}

}  // namespace

std::string format_key_id(const std::array<std::uint8_t, 8>& key_id) {
  std::string out;
  // The id is a little-endian number, so its bytes are printed from last to first: 34 12 followed
  // by six zero bytes becomes 0000000000001234, then "1234". An id of all zeros prints as "0".
  for (const std::uint8_t byte : std::ranges::reverse_view(key_id)) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02X", byte);
    out += hex;
  }
  // minisign prints the number without leading zeros.
  const std::size_t first = out.find_first_not_of('0');
  return first == std::string::npos ? "0" : out.substr(first);
}

std::expected<MinisignPublicKey, std::string> parse_minisign_public_key(std::string_view text) {
  const std::string whole = file_text(text);
  std::string_view key_line;
  // Takes the first line that is neither blank nor a comment. If there is none, key_line stays
  // empty and the size check below refuses it.
  for (const std::string_view line : split_lines(whole)) {
    const std::string_view t = trim(line);
    if (t.empty() || t.starts_with(kUntrustedPrefix)) continue;
    key_line = t;
    break;
  }
  const auto bytes = decode_base64(key_line);
  // 42 bytes are 2 for the algorithm, 8 for the key id and 32 for the Ed25519 key.
  if (!bytes || bytes->size() != 42 || (*bytes)[0] != 'E' || (*bytes)[1] != 'd')
    return std::unexpected("The update public key is not a minisign public key");
  MinisignPublicKey key;
  std::copy_n(bytes->begin() + 2, 8, key.key_id.begin());
  std::copy_n(bytes->begin() + 10, 32, key.key.begin());
  return key;
}

std::expected<MinisignSignature, std::string> parse_minisign_signature(std::string_view text) {
  const std::string whole = file_text(text);
  const std::vector<std::string_view> lines = split_lines(whole);
  if (lines.size() < 4 || !trim(lines[0]).starts_with(kUntrustedPrefix) ||
      !lines[2].starts_with(kTrustedPrefix))
    return std::unexpected("The update signature is not a minisign signature");
  const auto sig = decode_base64(trim(lines[1]));
  const auto global = decode_base64(trim(lines[3]));
  // 74 bytes are 2 for the algorithm, 8 for the key id and 64 for the signature.
  if (!sig || sig->size() != 74 || !global || global->size() != crypto_sign_BYTES)
    return std::unexpected("The update signature is not a minisign signature");
  MinisignSignature parsed;
  // "ED" signs a digest of the message and "Ed" the message itself; the verify functions branch on
  // this.
  parsed.prehashed = (*sig)[0] == 'E' && (*sig)[1] == 'D';
  const bool plain = (*sig)[0] == 'E' && (*sig)[1] == 'd';
  if (!parsed.prehashed && !plain)
    return std::unexpected("The update signature uses an unknown signature algorithm");
  std::copy_n(sig->begin() + 2, 8, parsed.key_id.begin());
  std::copy_n(sig->begin() + 10, crypto_sign_BYTES, parsed.signature.begin());
  parsed.trusted_comment = std::string(lines[2].substr(kTrustedPrefix.size()));
  std::copy_n(global->begin(), crypto_sign_BYTES, parsed.comment_signature.begin());
  return parsed;
}

namespace {

[[nodiscard]] std::expected<MinisignSignature, std::string> read_signature_for(
    const MinisignPublicKey& key, std::string_view text) {
  ensure_sodium();
  auto parsed = parse_minisign_signature(text);
  if (!parsed) return parsed;
  // Comparing ids gives a clearer error than a failed signature would. A match proves nothing by
  // itself, as the id is not what the signature check relies on.
  if (parsed->key_id != key.key_id)
    return std::unexpected("The update signature was made with another key (key id " +
                           format_key_id(parsed->key_id) + ", expected " +
                           format_key_id(key.key_id) + ")");
  return parsed;
}

// The rest of the check once the signature over the message (or its digest) was tried.
[[nodiscard]] std::expected<std::string, std::string> finish_verify(
    const MinisignPublicKey& key, const MinisignSignature& signature, bool message_verified) {
  if (!message_verified) return std::unexpected("The update signature does not match the package");
  // The second signature covers the 64 bytes of the first followed by the comment, which ties the
  // comment to this very signature.
  std::vector<std::uint8_t> signed_comment(signature.signature.begin(), signature.signature.end());
  signed_comment.insert(signed_comment.end(), signature.trusted_comment.begin(),
                        signature.trusted_comment.end());
  if (crypto_sign_verify_detached(signature.comment_signature.data(), signed_comment.data(),
                                  signed_comment.size(), key.key.data()) != 0)
    return std::unexpected("The trusted comment of the update signature does not verify");
  return signature.trusted_comment;
}

// Finalises `state`, which must not be used again. The digest is 64 bytes long, and the state must
// have been initialised for that same length.
bool verify_digest(const MinisignPublicKey& key, const MinisignSignature& signature,
                   crypto_generichash_state& state) {
  std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
  crypto_generichash_final(&state, digest.data(), digest.size());
  return crypto_sign_verify_detached(signature.signature.data(), digest.data(), digest.size(),
                                     key.key.data()) == 0;
}

}  // namespace

std::expected<std::string, std::string> verify_minisign(const MinisignPublicKey& key,
                                                        std::string_view signature,
                                                        std::span<const std::uint8_t> message) {
  const auto parsed = read_signature_for(key, signature);
  if (!parsed) return std::unexpected(parsed.error());
  bool verified = false;
  if (parsed->prehashed) {
    crypto_generichash_state state;
    // The null key of length 0 selects the unkeyed hash that minisign signs.
    crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
    crypto_generichash_update(&state, message.data(), message.size());
    verified = verify_digest(key, *parsed, state);
  } else {
    verified = crypto_sign_verify_detached(parsed->signature.data(), message.data(), message.size(),
                                           key.key.data()) == 0;
  }
  return finish_verify(key, *parsed, verified);
}

std::expected<std::string, std::string> verify_minisign_file(const MinisignPublicKey& key,
                                                             std::string_view signature,
                                                             const std::filesystem::path& file) {
  const auto parsed = read_signature_for(key, signature);
  if (!parsed) return std::unexpected(parsed.error());
  if (!parsed->prehashed) {
    // A plain Ed25519 signature needs the whole message at once: the mapped file serves.
    const auto mapped = MappedFile::open(file);
    if (!mapped) return std::unexpected(mapped.error());
    const auto message = mapped->bytes();
    return finish_verify(key, *parsed,
                         crypto_sign_verify_detached(parsed->signature.data(), message.data(),
                                                     message.size(), key.key.data()) == 0);
  }
  // O_NOFOLLOW makes the open fail if the file itself is a symbolic link.
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return std::unexpected(file_error_text(file, errno));
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
  // Reading 64 KiB at a time keeps memory use flat whatever the package size.
  std::vector<std::uint8_t> buffer(1 << 16);
  while (true) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    // A read interrupted by a signal has taken no data and is simply repeated.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // close may overwrite errno, so it is saved first.
      const int error = errno;
      ::close(fd);
      return std::unexpected(file_error_text(file, error));
    }
    if (n == 0) break;
    crypto_generichash_update(&state, buffer.data(), static_cast<std::size_t>(n));
  }
  ::close(fd);
  return finish_verify(key, *parsed, verify_digest(key, *parsed, state));
}

}  // namespace tolvaric::updates
