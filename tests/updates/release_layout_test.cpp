// The real install layout and the release packing, read back by the updater itself.

#include "support/json.h"
#include "updates/feed.h"
#include "updates/installer.h"
#include "updates/minisign.h"
#include "updates/signed_release.h"
#include "updates/support/installed_tree.h"

#include <gtest/gtest.h>

#include <cstdlib>

// A namespace of this file's own: the test sources of an area compile together in batches.
namespace tolvaric::updates::release_layout_tests {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// The span points into the string and must not outlive it.
std::span<const std::uint8_t> bytes_of(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Reads four bytes, highest first: 00 00 01 00 gives 256. The cast to unsigned char keeps a byte
// of 0x80 or more from being sign-extended over the bits already read. At least four bytes must
// follow the given position.
std::uint32_t big_endian(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i)
    value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// Each test gets an install of its own, made from the build folder into a fresh temporary prefix,
// so a test may use or pack the tree without touching another's.
class ReleaseLayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    prefix_ = temp_ / "prefix";
    const std::string command = "cmake --install '" + std::string(TOLVARIC_BINARY_DIR) +
                                "' --prefix '" + prefix_.string() + "' >/dev/null";
    // A fatal failure in SetUp keeps the test body from running, so no test goes on with half an
    // install.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    tree_ = prefix_ / "lib/tolvaric-engine";
  }
  TempDir temp_;
  fs::path prefix_;
  fs::path tree_;
};

TEST_F(ReleaseLayoutTest, AnInstallIsATreeTheUpdaterCanReplaceWithItsDesktopEntryAndIcons) {
  const auto tree = find_installed_tree(tree_ / "bin/tolvaric");
  ASSERT_TRUE(tree);
  EXPECT_EQ(tree->root, tree_);
  EXPECT_EQ(testing::read_file(tree_ / ".tolvaric-install"), "tolvaric-engine 1.2.1\n");
  // canonical resolves links on both sides, so the command in the prefix's bin may be a link as
  // long as it ends at the program inside the tree.
  EXPECT_EQ(fs::canonical(prefix_ / "bin/tolvaric"), fs::canonical(tree_ / "bin/tolvaric"));

  const std::string desktop =
      testing::read_file(prefix_ / "share/applications/com.roduze.tolvaric.desktop");
  // The entry must name the program by its full path under the prefix chosen at install time. The
  // newlines at both ends of the searched text make it match a whole line, not a part of one.
  EXPECT_NE(desktop.find("\nExec=\"" + (tree_ / "bin/tolvaric").string() + "\"\n"),
            std::string::npos)
      << desktop;
  EXPECT_NE(desktop.find("\nIcon=com.roduze.tolvaric\n"), std::string::npos);
  EXPECT_NE(desktop.find("\nName=Tolvaric Engine\n"), std::string::npos);

  for (const std::uint32_t size : {32u, 48u, 64u, 128u, 256u}) {
    const std::string folder = std::to_string(size) + "x" + std::to_string(size);
    const std::string png = testing::read_file(prefix_ / "share/icons/hicolor" / folder /
                                               "apps/com.roduze.tolvaric.png");
    // A PNG starts with 8 signature bytes and a 25-byte IHDR chunk, 33 in all, so the reads at 12,
    // 16 and 20 below stay inside the file.
    ASSERT_GT(png.size(), 33u) << folder;
    EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n") << folder;
    EXPECT_EQ(png.substr(12, 4), "IHDR") << folder;
    // In IHDR the width comes at byte 16 and the height at byte 20; both must equal the size that
    // the folder name promises.
    EXPECT_EQ(big_endian(png, 16), size) << folder;
    EXPECT_EQ(big_endian(png, 20), size) << folder;
  }
}

TEST_F(ReleaseLayoutTest, APackedReleaseIsOfferedVerifiedAndUnpackedByTheUpdater) {
  testing::ThrowAwayKey key;
  testing::write_file(temp_ / "notes.md", "# en\n- Faster plans\n");
  const fs::path out = temp_ / "release";
  // Standard input is /dev/null, so a tool that asks for something meets the end of the input
  // instead of holding up the test.
  const std::string command = std::string(TOLVARIC_SOURCE_DIR) + "/tools/pack-release-tree '" +
                              tree_.string() + "' '" + out.string() + "' '" +
                              key.secret_key_file().string() +
                              "' https://downloads.example/tolvaric '" +
                              (temp_ / "notes.md").string() + "' </dev/null >/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;

  const std::string name = "tolvaric-engine-1.2.1-linux-x86_64.tar.gz";
  // The running version is given as 1.2.0, just below the packed 1.2.1, because a feed that names
  // nothing newer yields no offer.
  const auto offer = read_feed(testing::read_file(out / "latest.json"), "1.2.0", false);
  // The result has two layers: the outer one fails when the feed cannot be read, the inner one is
  // empty when there is nothing to offer.
  ASSERT_TRUE(offer && offer->has_value()) << (offer ? "no offer" : offer.error());
  EXPECT_EQ((*offer)->version, "1.2.1");
  EXPECT_EQ((*offer)->url, "https://downloads.example/tolvaric/" + name);
  EXPECT_EQ((*offer)->notes, "# en\n- Faster plans");
  EXPECT_TRUE((*offer)->pub_date);

  const std::string archive = testing::read_file(out / name);
  const auto public_key = parse_minisign_public_key(key.public_key());
  ASSERT_TRUE(public_key);
  // The signature comes from the feed and the bytes from the packed file, so this also proves that
  // the packing put the right signature into the feed. On success the result holds the trusted
  // comment, which the next check reads.
  const auto verified = verify_minisign(*public_key, (*offer)->signature, bytes_of(archive));
  ASSERT_TRUE(verified) << verified.error();
  // The comment the packing signs is the one the updater holds the offer to.
  const auto release = check_signed_release(*verified, (*offer)->version, "1.2.0");
  EXPECT_TRUE(release) << *verified << ": " << release.error();

  const fs::path old_tree = temp_ / "user/lib/tolvaric-engine";
  // The tree to be replaced differs from the release in program and data, so the comparison at the
  // end cannot succeed unless the swap took place.
  testing::make_installed_tree(old_tree, "old program", "old data");
  const auto replaced =
      replace_installed_tree(*find_installed_tree(old_tree / "bin/tolvaric"), bytes_of(archive));
  ASSERT_TRUE(replaced) << replaced.error();
  // The round trip must lose nothing: install, pack, verify and unpack end in the same tree that
  // the install made.
  EXPECT_EQ(testing::snapshot_tree(old_tree), testing::snapshot_tree(tree_));
}

}  // namespace
}  // namespace tolvaric::updates::release_layout_tests
