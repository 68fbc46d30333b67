/*
 * Makes signed update packages for tests: a tar archive is laid out byte by byte in memory and
 * compressed, and the minisign program signs it. A ThrowAwayKey creates its key pair in its own
 * temporary folder and reuses that folder for each message and signature, so the files go when the
 * object does. Any failing zlib call or command throws, which ends the test at the cause.
 */
#include "updates/support/packages.h"

#include <sodium.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace tolvaric::testing {
namespace {

// Zero-padded octal digits filling the field but its last byte, which stays NUL.
void put_octal(char* field, std::size_t width, std::uint64_t value) {
  // Digits are written from the right, three bits each: width 8 and value 0644 give "0000644" and
  // the final NUL.
  for (std::size_t i = width - 1; i-- > 0; value >>= 3)
    field[i] = static_cast<char>('0' + (value & 7));
  field[width - 1] = '\0';
}

std::string gzip(const std::string& data) {
  z_stream stream{};
  // Adding 16 to the window bits makes zlib write a gzip header and trailer in place of its own.
  if (deflateInit2(&stream, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("deflateInit2 failed");
  // deflateBound gives room for the worst case, so a single deflate call with Z_FINISH can take
  // the whole input; anything but Z_STREAM_END is an error.
  std::string out(deflateBound(&stream, data.size()) + 64, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  if (deflate(&stream, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate failed");
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

void run(const std::string& command) {
  if (std::system(command.c_str()) != 0) throw std::runtime_error("command failed: " + command);
}

}  // namespace

std::string make_tar_gz(const std::vector<TarEntry>& entries) {
  std::string tar;
  for (const TarEntry& entry : entries) {
    char header[512] = {};
    std::strncpy(header, entry.name.c_str(), 100);
    put_octal(header + 100, 8, entry.mode);
    put_octal(header + 108, 8, 0);
    put_octal(header + 116, 8, 0);
    put_octal(header + 124, 12, entry.type == '0' ? entry.data.size() : 0);
    put_octal(header + 136, 12, 0);
    // The checksum is defined over the header with its own field filled with spaces, so they must
    // be there before the sum is taken.
    std::memset(header + 148, ' ', 8);
    header[156] = entry.type;
    std::strncpy(header + 157, entry.link.c_str(), 100);
    std::memcpy(header + 257, "ustar", 6);
    // The version field is two characters with no terminator.
    std::memcpy(header + 263, "00", 2);  // NOLINT(bugprone-not-null-terminated-result)
    unsigned sum = 0;
    for (const char c : header)
      sum += static_cast<unsigned char>(c);
    // Six digits and a NUL take seven bytes, and the eighth keeps its space. The largest sum, 512
    // * 255, is 377000 in octal and still fits.
    std::snprintf(header + 148, 8, "%06o", sum);
    tar.append(header, sizeof header);
    if (entry.type == '0') {
      tar += entry.data;
      // Content is padded to whole 512-byte blocks: 10 bytes get 502 more, while 512 get none
      // because of the outer remainder.
      tar.append((512 - entry.data.size() % 512) % 512, '\0');
    }
  }
  // Two zero blocks mark the end of a tar archive.
  tar.append(1024, '\0');
  return gzip(tar);
}

std::string to_base64(const std::string& bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  // The encoded length counts the terminating NUL, which is cut off here.
  out.resize(std::strlen(out.c_str()));
  return out;
}

std::string release_comment(const std::string& version, const std::string& platform) {
  return "tolvaric-engine " + version + " " + platform + " 2026-12-01T10:00:00Z";
}

ThrowAwayKey::ThrowAwayKey() {
  const auto dir = dir_.path().string();
  // With -W the key has no password, so signing later can run with no input.
  run("minisign -G -W -p '" + dir + "/key.pub' -s '" + dir + "/key.sec' </dev/null >/dev/null");
}

std::string ThrowAwayKey::public_key() const {
  return to_base64(read_file(dir_.path() / "key.pub"));
}

std::string ThrowAwayKey::sign(const std::string& bytes, const std::string& trusted_comment,
                               bool legacy) const {
  const auto dir = dir_.path().string();
  write_file(dir_.path() / "message", bytes);
  // The result of an earlier call is removed first, so the text read back below belongs to this
  // message.
  std::filesystem::remove(dir_.path() / "message.minisig");
  run(std::string("minisign -S") + (legacy ? " -l" : "") + " -s '" + dir + "/key.sec' -m '" + dir +
      "/message' -x '" + dir + "/message.minisig' -t '" + trusted_comment +
      "' </dev/null >/dev/null");
  return read_file(dir_.path() / "message.minisig");
}

}  // namespace tolvaric::testing
