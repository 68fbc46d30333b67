#include "updates/minisign.h"

#include "updates/support/packages.h"

#include <gtest/gtest.h>

#include <sodium.h>

#include <span>

// A namespace of this file's own: the test sources of an area compile together in batches.
namespace tolvaric::updates::minisign_tests {
namespace {

using testing::ThrowAwayKey;
using testing::to_base64;

// The span borrows the string's bytes, so the string must live for as long as the span is used.
std::span<const std::uint8_t> bytes_of(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Replaces the given line (0-based) of a .minisig text.
std::string with_line(const std::string& signature, int index, const std::string& line) {
  std::string out;
  int current = 0;
  std::size_t start = 0;
  while (start < signature.size()) {
    const std::size_t end = signature.find('\n', start);
    // On a last line without a newline, end is npos and the count is huge; substr then stops at
    // the end of the text.
    const std::string original = signature.substr(start, end - start);
    // Each line is written back with a newline, so a text without a final one gains it. An index
    // past the last line replaces nothing.
    out += (current == index ? line : original) + "\n";
    ++current;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return out;
}

// Skips index newlines and returns the line that follows, without its newline. The text must have
// that many newlines: a failed find gives npos, and npos + 1 wraps to 0, back to the first line.
std::string line_of(const std::string& text, int index) {
  std::size_t start = 0;
  for (int i = 0; i < index; ++i)
    start = text.find('\n', start) + 1;
  return text.substr(start, text.find('\n', start) - start);
}

// The keys are made once for the whole suite and shared by its tests, which only read them and
// sign with them.
class MinisignTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    key_ = new ThrowAwayKey();
    other_ = new ThrowAwayKey();
  }
  static void TearDownTestSuite() {
    delete key_;
    delete other_;
  }
  static ThrowAwayKey* key_;
  static ThrowAwayKey* other_;
};
ThrowAwayKey* MinisignTest::key_ = nullptr;
ThrowAwayKey* MinisignTest::other_ = nullptr;

TEST_F(MinisignTest, PublicKeyIsReadInEachOfItsForms) {
  const std::string file_text = [&] {
    std::string base64 = key_->public_key();
    // Base64 turns three bytes into four characters, so a buffer of the encoded length is large
    // enough. The resize below cuts it to the decoded length.
    std::string decoded(base64.size(), '\0');
    std::size_t length = 0;
    sodium_base642bin(reinterpret_cast<unsigned char*>(decoded.data()), decoded.size(),
                      base64.data(), base64.size(), nullptr, &length, nullptr,
                      sodium_base64_VARIANT_ORIGINAL);
    decoded.resize(length);
    return decoded;
  }();
  // The whole key file in Base64: its length varies, since the comment writes the key id without
  // leading zeros.
  ASSERT_TRUE(file_text.starts_with("untrusted comment: minisign public key ")) << file_text;
  const auto from_base64 = parse_minisign_public_key(key_->public_key());
  const auto from_text = parse_minisign_public_key(file_text);
  const auto from_line = parse_minisign_public_key(line_of(file_text, 1));
  ASSERT_TRUE(from_base64 && from_text && from_line);
  EXPECT_EQ(from_base64->key, from_text->key);
  EXPECT_EQ(from_base64->key, from_line->key);
  // The id in the key file's comment is the one minisign prints.
  EXPECT_NE(file_text.find(format_key_id(from_base64->key_id)), std::string::npos);

  // Three ways to fail with one message: no text, a text that is not Base64 because of its spaces,
  // and a sound Base64 wrapping of a key file whose key line decodes to just three bytes.
  for (const std::string& bad :
       {std::string(), std::string("not a key"), to_base64("untrusted comment: x\nAAAA\n")}) {
    const auto parsed = parse_minisign_public_key(bad);
    ASSERT_FALSE(parsed) << bad;
    EXPECT_EQ(parsed.error(), "The update public key is not a minisign public key");
  }
}

TEST(MinisignKeyId, PrintsTheLittleEndianNumberWithoutLeadingZeros) {
  // The bytes are read from last to first: A9 is the highest and is printed first, E5 the lowest
  // and printed last.
  EXPECT_EQ(format_key_id({0xE5, 0x2E, 0x17, 0xB5, 0xDD, 0xD9, 0x35, 0xA9}), "A935D9DDB5172EE5");
  // Zeros are dropped by digit, not by byte: the top byte 0A prints as A, while the zeros after it
  // stay.
  EXPECT_EQ(format_key_id({0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x20, 0x0A}), "A20000000000001");
  EXPECT_EQ(format_key_id({0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x20, 0x00}), "20000000000001");
  // An id of zero still prints one digit, not an empty text.
  EXPECT_EQ(format_key_id({}), "0");
}

TEST_F(MinisignTest, GoodSignaturesVerifyInBothFormsAndEncodings) {
  const std::string package = "package bytes \x01\x02\x03";
  const auto key = parse_minisign_public_key(key_->public_key());
  ASSERT_TRUE(key);
  const std::string prehashed = key_->sign(package);
  const std::string legacy = key_->sign(package, "release", true);
  // The first two Base64 characters carry 12 bits: 0x45 0x44 gives the values 17 and 20, R and U,
  // and 0x45 0x64 gives 17 and 22, R and W. Without these checks the loop below could verify one
  // form twice unnoticed.
  ASSERT_EQ(line_of(prehashed, 1).substr(0, 2), "RU");  // "ED" in Base64
  ASSERT_EQ(line_of(legacy, 1).substr(0, 2), "RW");     // "Ed" in Base64
  for (const std::string& signature : {prehashed, legacy, to_base64(prehashed)}) {
    const auto verified = verify_minisign(*key, signature, bytes_of(package));
    EXPECT_TRUE(verified) << (verified ? "" : verified.error());
  }
}

TEST_F(MinisignTest, EveryForgeryIsRefusedWithItsReason) {
  const std::string package(5000, 'p');
  const auto key = parse_minisign_public_key(key_->public_key());
  ASSERT_TRUE(key);
  const std::string good = key_->sign(package, "release 1.3.0");
  const std::string good_legacy = key_->sign(package, "release 1.3.0", true);
  std::string tampered = package;
  // One byte in the middle changes and the length stays, so only the content can give the change
  // away.
  tampered[2500] = 'q';
  const std::string other_key = other_->sign(package);
  // Same signature over the file, another trusted comment: the global signature no longer holds.
  const std::string new_comment = with_line(good, 2, "trusted comment: release 9.9.9");
  std::string broken_line = line_of(good, 1);
  // Character 20 holds bits 120 to 125, in byte 15 of the decoded line. That lies past the two
  // algorithm bytes and the eight of the key id, so the key still matches and only the signature
  // is wrong. The choice of letter makes sure that the character really changes.
  broken_line[20] = broken_line[20] == 'A' ? 'B' : 'A';
  const std::string broken_signature = with_line(good, 1, broken_line);

  struct Case {
    const char* name;
    std::string signature;
    std::string message;
    std::string error;
  };
  // The altered signature also breaks the global signature, which covers it; its expected message
  // shows that the signature over the file is judged first.
  const Case cases[] = {
      {"tampered package", good, tampered, "The update signature does not match the package"},
      {"tampered package, legacy", good_legacy, tampered,
       "The update signature does not match the package"},
      {"altered signature", broken_signature, package,
       "The update signature does not match the package"},
      {"trusted comment changed", new_comment, package,
       "The trusted comment of the update signature does not verify"},
      {"not a signature", "hello", package, "The update signature is not a minisign signature"},
  };
  for (const Case& c : cases) {
    const auto verified = verify_minisign(*key, c.signature, bytes_of(c.message));
    ASSERT_FALSE(verified) << c.name;
    EXPECT_EQ(verified.error(), c.error) << c.name;
  }
  // The package is intact and the signature is good under its own key, so the refusal must come
  // from the key. It stands outside the table because only the start of the message is compared.
  const auto by_other = verify_minisign(*key, other_key, bytes_of(package));
  ASSERT_FALSE(by_other);
  EXPECT_TRUE(by_other.error().starts_with("The update signature was made with another key"))
      << by_other.error();
}

}  // namespace
}  // namespace tolvaric::updates::minisign_tests
