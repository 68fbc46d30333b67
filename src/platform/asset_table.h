#pragma once
// The built front end as compiled into the program, and how one of its files is served: the
// bytes, the Content-Type and the Content-Security-Policy with a fresh style nonce per page load.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tolvaric::platform {

struct EmbeddedAsset {
  std::string_view key;  // "/index.html", "/assets/index-XXXX.js"
  std::span<const unsigned char> brotli;
};

struct PageScriptHashes {
  std::string_view page;
  std::span<const std::string_view> hashes;
};

// Entries sorted by key in byte order; script hashes in the same order as their scripts.
struct EmbeddedAssetTable {
  std::span<const EmbeddedAsset> entries;
  std::span<const std::string_view> script_hashes;
  std::span<const PageScriptHashes> page_hashes;
};

// The table compiled into this program (generated at build time).
const EmbeddedAssetTable& embedded_asset_table();

// The decompressed bytes of one entry, or nothing when no entry has that exact key or its stream
// is damaged.
std::optional<std::string> load_asset(const EmbeddedAssetTable& table, std::string_view key);

// "text/html; charset=utf-8" and the like, from the key's extension.
std::string content_type_for(std::string_view key);

// The text a page carries where the host puts its style nonce.
inline constexpr std::string_view kStyleNoncePlaceholder = "__TOLVARIC_STYLE_NONCE__";

// 128 random bits as Base64.
std::string new_style_nonce();

// The configured policy with the table's script hashes (and the page's own) in script-src and the
// nonce in style-src.
std::string content_security_policy(const EmbeddedAssetTable& table, std::string_view page,
                                    std::string_view nonce);

struct ServedAsset {
  std::string body;
  std::string content_type;
  std::string content_security_policy;
};

// Answers a request path of the app origin. "/" stands for "/index.html". Pages get the nonce put
// in place of the placeholder.
std::optional<ServedAsset> serve_asset(const EmbeddedAssetTable& table, std::string_view path,
                                       std::string_view nonce);

}  // namespace tolvaric::platform
