#include "platform/asset_table.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>

#include "common/test_support.h"

const tolvaric::platform::EmbeddedAssetTable& fixture_site_table();

namespace tolvaric::platform {
namespace {

namespace fs = std::filesystem;

fs::path site() {
  return fs::path(TOLVARIC_SOURCE_DIR) / "tests/platform/fixtures/site";
}

std::string sha256_source(const std::string& bytes) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  char b64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
  sodium_bin2base64(b64, sizeof b64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
  return "'sha256-" + std::string(b64) + "'";
}

TEST(EmbeddedAssets, EveryFileOfTheFolderIsAKeyAnsweringItsBytes) {
  const EmbeddedAssetTable& table = fixture_site_table();
  std::set<std::string> keys;
  for (const auto& entry : fs::recursive_directory_iterator(site())) {
    if (!entry.is_regular_file()) continue;
    const std::string key = "/" + fs::relative(entry.path(), site()).generic_string();
    keys.insert(key);
    const auto bytes = load_asset(table, key);
    ASSERT_TRUE(bytes.has_value()) << key;
    EXPECT_EQ(*bytes, testing::read_file(entry.path())) << key;
  }
  ASSERT_EQ(table.entries.size(), keys.size());
  EXPECT_TRUE(std::is_sorted(table.entries.begin(), table.entries.end(),
                             [](const auto& a, const auto& b) { return a.key < b.key; }));
}

TEST(EmbeddedAssets, IdenticalFilesShareOneStoredStream) {
  const EmbeddedAssetTable& table = fixture_site_table();
  auto find = [&](std::string_view key) {
    return std::find_if(table.entries.begin(), table.entries.end(),
                        [&](const EmbeddedAsset& e) { return e.key == key; });
  };
  const auto brand = find("/brand/Font.woff2");
  const auto hashed = find("/assets/Font-DDDD4444.woff2");
  ASSERT_NE(brand, table.entries.end());
  ASSERT_NE(hashed, table.entries.end());
  EXPECT_EQ(brand->brotli.data(), hashed->brotli.data());
  // Different files never share.
  EXPECT_NE(find("/assets/main-AAAA1111.js")->brotli.data(),
            find("/assets/chunk-BBBB2222.js")->brotli.data());
}

TEST(EmbeddedAssets, LookupIsExactAndCaseSensitive) {
  const EmbeddedAssetTable& table = fixture_site_table();
  for (std::string_view key : {"/INDEX.html", "index.html", "/assets", "/assets/", "/missing.js",
                               "/index.html/", "//index.html"}) {
    EXPECT_FALSE(load_asset(table, key).has_value()) << key;
  }
}

TEST(EmbeddedAssets, ScriptHashesAreOnePerScriptInKeyOrder) {
  const EmbeddedAssetTable& table = fixture_site_table();
  ASSERT_EQ(sodium_init() >= 0, true);
  const std::vector<std::string> expected = {
      sha256_source(testing::read_file(site() / "assets/chunk-BBBB2222.js")),
      sha256_source(testing::read_file(site() / "assets/main-AAAA1111.js")),
  };
  std::vector<std::string> got(table.script_hashes.begin(), table.script_hashes.end());
  EXPECT_EQ(got, expected);
  for (const std::string& hash : got)
    EXPECT_EQ(hash.size(), 53u);
}

TEST(EmbeddedAssets, PagesListTheHashesOfTheirInlineScriptsOnly) {
  const EmbeddedAssetTable& table = fixture_site_table();
  ASSERT_EQ(table.page_hashes.size(), 2u);
  for (const PageScriptHashes& page : table.page_hashes) {
    std::vector<std::string> got(page.hashes.begin(), page.hashes.end());
    if (page.page == "/index.html") {
      EXPECT_EQ(got, std::vector<std::string>{sha256_source("window.inline = 1;")});
    } else {
      EXPECT_EQ(page.page, "/brand-overlay.html");
      EXPECT_TRUE(got.empty());
    }
  }
}

TEST(ContentSecurityPolicy, DirectivesInOrderWithHashesAndNonce) {
  const EmbeddedAssetTable& table = fixture_site_table();
  const std::string hashes =
      std::string(table.script_hashes[0]) + " " + std::string(table.script_hashes[1]);
  const std::string inline_hash(table.page_hashes[1].page == "/index.html"
                                    ? table.page_hashes[1].hashes[0]
                                    : table.page_hashes[0].hashes[0]);
  EXPECT_EQ(content_security_policy(table, "/index.html", "N0NCE"),
            "default-src 'self'; script-src 'self' " + hashes + " " + inline_hash +
                "; style-src 'self' 'unsafe-inline' https://fonts.googleapis.com 'nonce-N0NCE'; "
                "font-src 'self' data: https://fonts.gstatic.com; img-src 'self' data: blob:; "
                "connect-src 'self' ipc: http://ipc.localhost https://fonts.googleapis.com "
                "https://fonts.gstatic.com; object-src 'none'; base-uri 'self'; frame-src 'none'");
  // Another page does not get the index page's inline hash.
  EXPECT_EQ(content_security_policy(table, "/brand-overlay.html", "N").find(inline_hash),
            std::string::npos);
}

TEST(ServeAsset, PagesCarryTheNonceOfTheirLoad) {
  const EmbeddedAssetTable& table = fixture_site_table();
  const std::string first = new_style_nonce();
  const std::string second = new_style_nonce();
  EXPECT_NE(first, second);
  EXPECT_EQ(first.size(), 24u);
  const auto served = serve_asset(table, "/index.html", first);
  ASSERT_TRUE(served.has_value());
  EXPECT_EQ(served->body.find(kStyleNoncePlaceholder), std::string::npos);
  EXPECT_NE(served->body.find("<style nonce=\"" + first + "\">"), std::string::npos);
  EXPECT_NE(served->body.find("<p>" + first + "</p>"), std::string::npos);
  EXPECT_NE(served->content_security_policy.find("'nonce-" + first + "'"), std::string::npos);
  EXPECT_EQ(served->content_type, "text/html; charset=utf-8");
  // "/" is the boot page.
  const auto root = serve_asset(table, "/", second);
  ASSERT_TRUE(root.has_value());
  EXPECT_NE(root->body.find(second), std::string::npos);
}

TEST(ServeAsset, OtherFilesAreServedUnchanged) {
  const EmbeddedAssetTable& table = fixture_site_table();
  const std::string css = "/assets/index-CCCC3333.css";
  const auto served = serve_asset(table, css, "X");
  ASSERT_TRUE(served.has_value());
  EXPECT_EQ(served->body, testing::read_file(site() / css.substr(1)));
  EXPECT_EQ(served->content_type, "text/css; charset=utf-8");
  EXPECT_FALSE(served->content_security_policy.empty());
  EXPECT_FALSE(serve_asset(table, "/nothing.css", "X").has_value());
}

TEST(ContentType, ByExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"/index.html", "text/html; charset=utf-8"},
      {"/assets/a-1.js", "text/javascript; charset=utf-8"},
      {"/assets/a.CSS", "text/css; charset=utf-8"},
      {"/icon.png", "image/png"},
      {"/brand/gear.svg", "image/svg+xml"},
      {"/assets/shot.webp", "image/webp"},
      {"/brand/Font.woff2", "font/woff2"},
      {"/brand/amarurgt.ttf", "font/ttf"},
      {"/data.json", "application/json"},
      {"/noextension", "application/octet-stream"},
      {"/dir.d/noextension", "application/octet-stream"},
  };
  for (const auto& [key, type] : cases)
    EXPECT_EQ(content_type_for(key), type) << key;
}

TEST(EmbeddedAssets, DamagedStreamIsNoAnswer) {
  static constexpr unsigned char junk[] = {0xff, 0x00, 0x13, 0x37};
  static constexpr EmbeddedAsset entries[] = {{"/bad.js", {junk, sizeof junk}}};
  const EmbeddedAssetTable table{entries, {}, {}};
  EXPECT_FALSE(load_asset(table, "/bad.js").has_value());
}

}  // namespace
}  // namespace tolvaric::platform
