/*
 * Turns a request path into a response: a decompressed file, its content type and its security
 * policy. serve_asset drives the rest: load_asset finds and decompresses the entry,
 * content_type_for tells whether the body is a page, and content_security_policy is built for the
 * same key and nonce. The caller makes one nonce with new_style_nonce and passes it in, so that a
 * page and its policy carry the same value. Nothing here keeps state between calls.
 */
#include "platform/asset_table.h"

#include <brotli/decode.h>
#include <sys/random.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <stdexcept>

#include "platform/app_config.h"

namespace tolvaric::platform {

namespace {

const EmbeddedAsset* find_entry(const EmbeddedAssetTable& table, std::string_view key) {
  // The search needs the entries in byte order of their keys. It stops at the first key not less
  // than the wanted one, which may be a different key, hence the test for equality.
  auto it = std::lower_bound(
      table.entries.begin(), table.entries.end(), key,
      [](const EmbeddedAsset& entry, std::string_view k) { return entry.key < k; });
  if (it == table.entries.end() || it->key != key) return nullptr;
  return &*it;
}

std::string_view extension_of(std::string_view key) {
  const size_t slash = key.rfind('/');
  const size_t dot = key.rfind('.');
  // A dot before the last slash belongs to a directory: /a.b/c has its last dot at 2 and its last
  // slash at 4, so it has no extension, while /app.min.js gives js.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
  return key.substr(dot + 1);
}

std::string base64(std::span<const unsigned char> bytes) {
  static constexpr char alphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  // i + 2 is compared with the size because size - 2 would wrap around for fewer than two bytes.
  // The 16 bytes of a nonce make five groups of three, which is 20 characters, and the byte left
  // over adds two characters and two equals signs: 24 in all.
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    out += alphabet[(v >> 18) & 63];
    out += alphabet[(v >> 12) & 63];
    out += alphabet[(v >> 6) & 63];
    out += alphabet[v & 63];
  }
  if (i + 1 == bytes.size()) {
    const unsigned v = bytes[i] << 16;
    out += alphabet[(v >> 18) & 63];
    out += alphabet[(v >> 12) & 63];
    out += "==";
  } else if (i + 2 == bytes.size()) {
    const unsigned v = (bytes[i] << 16) | (bytes[i + 1] << 8);
    out += alphabet[(v >> 18) & 63];
    out += alphabet[(v >> 12) & 63];
    out += alphabet[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

}  // namespace

std::optional<std::string> load_asset(const EmbeddedAssetTable& table, std::string_view key) {
  const EmbeddedAsset* entry = find_entry(table, key);
  if (!entry) return std::nullopt;
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (!state) return std::nullopt;
  std::string out;
  size_t available_in = entry->brotli.size();
  const uint8_t* next_in = entry->brotli.data();
  BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
  std::array<uint8_t, size_t{64} * 1024> buffer;
  // The whole stream is offered at once, so the decoder asks for more input only when the stream
  // is cut short. That ends the loop and is then refused, like damaged data or bytes left over
  // behind the end.
  while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
    size_t available_out = buffer.size();
    uint8_t* next_out = buffer.data();
    result = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out,
                                           &next_out, nullptr);
    out.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - available_out);
  }
  BrotliDecoderDestroyInstance(state);
  if (result != BROTLI_DECODER_RESULT_SUCCESS || available_in != 0) return std::nullopt;
  return out;
}

std::string content_type_for(std::string_view key) {
  std::string ext(extension_of(key));
  // Extensions are compared in lower case, so LOGO.PNG is served as image/png. The parameter is an
  // unsigned char because tolower is undefined for negative values other than EOF.
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  static constexpr std::pair<std::string_view, std::string_view> types[] = {
      {"html", "text/html; charset=utf-8"},
      {"js", "text/javascript; charset=utf-8"},
      {"mjs", "text/javascript; charset=utf-8"},
      {"css", "text/css; charset=utf-8"},
      {"json", "application/json"},
      {"svg", "image/svg+xml"},
      {"png", "image/png"},
      {"webp", "image/webp"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},
      {"ico", "image/x-icon"},
      {"woff2", "font/woff2"},
      {"woff", "font/woff"},
      {"ttf", "font/ttf"},
      {"otf", "font/otf"},
      {"txt", "text/plain; charset=utf-8"},
      {"wasm", "application/wasm"},
  };
  for (const auto& [e, type] : types) {
    if (e == ext) return std::string(type);
  }
  return "application/octet-stream";
}

std::string new_style_nonce() {
  std::array<unsigned char, 16> bytes;
  size_t filled = 0;
  // getrandom may be interrupted or return fewer bytes than asked for, so the loop goes on behind
  // those already filled.
  while (filled < bytes.size()) {
    const ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("no random bytes for the style nonce");
    }
    filled += static_cast<size_t>(got);
  }
  return base64(bytes);
}

std::string content_security_policy(const EmbeddedAssetTable& table, std::string_view page,
                                    std::string_view nonce) {
  std::string scripts = "'self'";
  for (std::string_view hash : table.script_hashes) {
    scripts += ' ';
    scripts += hash;
  }
  for (const PageScriptHashes& entry : table.page_hashes) {
    if (entry.page != page) continue;
    for (std::string_view hash : entry.hashes) {
      scripts += ' ';
      scripts += hash;
    }
  }
  std::string policy;
  auto directive = [&policy](std::string_view name, std::string_view sources) {
    if (!policy.empty()) policy += "; ";
    policy += name;
    policy += ' ';
    policy += sources;
  };
  using namespace config;
  directive("default-src", "'self'");
  directive("script-src", scripts);
  // Browsers that honour nonces ignore 'unsafe-inline' when a nonce stands beside it, so an inline
  // style element needs this nonce to apply.
  directive("style-src", "'self' 'unsafe-inline' " + std::string(kFontStyleOrigin) + " 'nonce-" +
                             std::string(nonce) + "'");
  directive("font-src", "'self' data: " + std::string(kFontFileOrigin));
  directive("img-src", "'self' data: blob:");
  directive("connect-src", "'self' ipc: " + std::string(kIpcOrigin) + " " +
                               std::string(kFontStyleOrigin) + " " + std::string(kFontFileOrigin));
  directive("object-src", "'none'");
  directive("base-uri", "'self'");
  directive("frame-src", "'none'");
  return policy;
}

std::optional<ServedAsset> serve_asset(const EmbeddedAssetTable& table, std::string_view path,
                                       std::string_view nonce) {
  // The key, not the path, is used from here on, so a request for / also gets the script hashes
  // listed for /index.html.
  std::string key(path.empty() || path == "/" ? "/index.html" : path);
  std::optional<std::string> body = load_asset(table, key);
  if (!body) return std::nullopt;
  ServedAsset served;
  served.content_type = content_type_for(key);
  if (served.content_type.starts_with("text/html")) {
    // The search resumes behind the inserted nonce, so inserted text is never searched again.
    for (size_t at = body->find(kStyleNoncePlaceholder); at != std::string::npos;
         at = body->find(kStyleNoncePlaceholder, at + nonce.size())) {
      body->replace(at, kStyleNoncePlaceholder.size(), nonce);
    }
  }
  served.body = std::move(*body);
  served.content_security_policy = content_security_policy(table, key, nonce);
  return served;
}

}  // namespace tolvaric::platform
