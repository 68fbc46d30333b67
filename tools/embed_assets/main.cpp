// Build-time tool: turns a folder of web files into a C++ source file holding every file as one
// Brotli stream (identical files stored once), the SHA-256 source expressions of the script files
// and of the pages' inline scripts, and a function that answers the table.
//
//   tolvaric-embed-assets <input folder> <output .cpp> <function name>
#include <brotli/encode.h>
#include <sodium.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  if (!in && !in.eof()) throw std::runtime_error("cannot read " + path.string());
  return out.str();
}

std::string compress(const std::string& bytes) {
  std::string out(BrotliEncoderMaxCompressedSize(bytes.size()) + 16, '\0');
  size_t size = out.size();
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                             bytes.size(), reinterpret_cast<const uint8_t*>(bytes.data()), &size,
                             reinterpret_cast<uint8_t*>(out.data()))) {
    throw std::runtime_error("brotli compression failed");
  }
  out.resize(size);
  return out;
}

std::string sha256_source(const std::string& bytes) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  char b64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
  sodium_bin2base64(b64, sizeof b64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
  return "'sha256-" + std::string(b64) + "'";
}

// The plain-text line that names a table's boot page by the SHA-256 of its bytes, in hexadecimal.
std::string boot_page_digest_line(const std::string& bytes) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  char hex[crypto_hash_sha256_BYTES * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
  return "tolvaric-boot-page-sha256:" + std::string(hex);
}

std::string lower(std::string text) {
  for (char& c : text)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The bodies of <script> elements that have no src attribute.
std::vector<std::string> inline_scripts(const std::string& html) {
  std::vector<std::string> scripts;
  const std::string lowered = lower(html);
  size_t at = 0;
  while ((at = lowered.find("<script", at)) != std::string::npos) {
    const size_t tag_end = lowered.find('>', at);
    if (tag_end == std::string::npos) break;
    const size_t close = lowered.find("</script", tag_end);
    if (close == std::string::npos) break;
    const std::string tag = lowered.substr(at, tag_end - at);
    const bool has_src = tag.find(" src=") != std::string::npos ||
                         tag.find("\tsrc=") != std::string::npos ||
                         tag.find("\nsrc=") != std::string::npos;
    if (!has_src) scripts.push_back(html.substr(tag_end + 1, close - tag_end - 1));
    at = close;
  }
  return scripts;
}

std::string cpp_string(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7f) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

bool ends_with(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: tolvaric-embed-assets <input folder> <output .cpp> <function name>\n";
    return 2;
  }
  if (sodium_init() < 0) {
    std::cerr << "embed-assets: libsodium failed to start\n";
    return 1;
  }
  const fs::path root = argv[1];
  const fs::path output = argv[2];
  const std::string function = argv[3];
  try {
    // Byte order of the keys, so the table and the hash list come out the same on every machine.
    std::map<std::string, fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      if (!entry.is_regular_file()) continue;
      std::string key = "/" + fs::relative(entry.path(), root).generic_string();
      files.emplace(std::move(key), entry.path());
    }

    std::vector<std::string> blobs;
    std::map<std::string, size_t> blob_of_bytes;
    std::vector<std::pair<std::string, size_t>> entries;
    std::vector<std::string> script_hashes;
    std::vector<std::pair<std::string, std::vector<std::string>>> page_hashes;
    std::string boot_page_digest;
    for (const auto& [key, path] : files) {
      const std::string bytes = read_bytes(path);
      if (key == "/index.html") boot_page_digest = boot_page_digest_line(bytes);
      auto [it, fresh] = blob_of_bytes.emplace(bytes, blobs.size());
      if (fresh) blobs.push_back(compress(bytes));
      entries.emplace_back(key, it->second);
      const std::string lowered = lower(key);
      if (ends_with(lowered, ".js")) script_hashes.push_back(sha256_source(bytes));
      if (ends_with(lowered, ".html")) {
        std::vector<std::string> hashes;
        for (const std::string& script : inline_scripts(bytes)) {
          hashes.push_back(sha256_source(script));
        }
        page_hashes.emplace_back(key, std::move(hashes));
      }
    }

    std::ostringstream out;
    out << "// Generated by tolvaric-embed-assets from " << root.generic_string()
        << "; do not edit.\n#include \"platform/asset_table.h\"\n\nnamespace {\n\n";
    for (size_t i = 0; i < blobs.size(); ++i) {
      out << "constexpr unsigned char blob_" << i << "[] = {";
      for (size_t b = 0; b < blobs[i].size(); ++b) {
        if (b % 24 == 0) out << "\n ";
        out << static_cast<unsigned>(static_cast<unsigned char>(blobs[i][b])) << ',';
      }
      out << "};\n";
    }
    out << "\nconstexpr tolvaric::platform::EmbeddedAsset entries[] = {\n";
    for (const auto& [key, blob] : entries) {
      out << "    {" << cpp_string(key) << ", {blob_" << blob << ", sizeof blob_" << blob
          << "}},\n";
    }
    out << "};\n\nconstexpr std::string_view script_hashes[] = {\n";
    for (const std::string& hash : script_hashes)
      out << "    " << cpp_string(hash) << ",\n";
    if (script_hashes.empty()) out << "    \"\",\n";
    out << "};\n\n";
    for (size_t p = 0; p < page_hashes.size(); ++p) {
      out << "constexpr std::string_view page_hashes_" << p << "[] = {";
      for (const std::string& hash : page_hashes[p].second)
        out << cpp_string(hash) << ", ";
      out << "\"\"};\n";
    }
    out << "\nconstexpr tolvaric::platform::PageScriptHashes pages[] = {\n";
    for (size_t p = 0; p < page_hashes.size(); ++p) {
      out << "    {" << cpp_string(page_hashes[p].first) << ", {page_hashes_" << p << ", "
          << page_hashes[p].second.size() << "}},\n";
    }
    if (page_hashes.empty()) out << "    {\"\", {}},\n";
    out << "};\n\n";
    if (!boot_page_digest.empty()) {
      // Stays in the program although nothing reads it: a packer finds the page by it without
      // running the program (the pages themselves are compressed).
      out << "[[gnu::used]] constexpr char boot_page_digest[] = " << cpp_string(boot_page_digest)
          << ";\n\n";
    }
    out << "}  // namespace\n\n";
    out << "const tolvaric::platform::EmbeddedAssetTable& " << function << "() {\n"
        << "  static const tolvaric::platform::EmbeddedAssetTable table{\n"
        << "      entries, {script_hashes, " << script_hashes.size() << "}, {pages, "
        << page_hashes.size() << "}};\n  return table;\n}\n";

    const std::string text = out.str();
    fs::create_directories(output.parent_path());
    std::ofstream file(output, std::ios::binary | std::ios::trunc);
    file << text;
    if (!file) throw std::runtime_error("cannot write " + output.string());
  } catch (const std::exception& error) {
    std::cerr << "embed-assets: " << error.what() << '\n';
    return 1;
  }
  return 0;
}
