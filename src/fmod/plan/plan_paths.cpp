#include "fmod/plan/plan_paths.h"

#include "support/unicode.h"

#include <algorithm>

namespace tolvaric::fmod {

std::string normalize_relative_path(std::string_view text) {
  std::string out(text);
  std::replace(out.begin(), out.end(), '\\', '/');
  std::size_t start = out.find_first_not_of('/');
  if (start == std::string::npos) return {};
  out.erase(0, start);
  if (out.starts_with("./")) out.erase(0, 2);
  return out;
}

std::string normalize_path_key(std::string_view text) {
  std::string trimmed(trim_white_space(decode_utf8_lossy(text)));
  std::replace(trimmed.begin(), trimmed.end(), '\\', '/');
  std::size_t start = trimmed.find_first_not_of('/');
  if (start == std::string::npos) return {};
  std::size_t end = trimmed.find_last_not_of('/');
  return to_lower_unicode(std::string_view(trimmed).substr(start, end - start + 1));
}

std::optional<std::string> strip_assets_prefix(std::string_view text) {
  constexpr std::string_view prefix = "assets/";
  if (text.size() < prefix.size()) return std::nullopt;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return std::nullopt;
  }
  return std::string(text.substr(prefix.size()));
}

std::string asset_relative_path(std::string_view text) {
  std::string normalized = normalize_relative_path(text);
  if (auto stripped = strip_assets_prefix(normalized)) return *stripped;
  return normalized;
}

std::optional<std::string> strip_suffix_ignore_ascii_case(std::string_view text,
                                                          std::string_view suffix) {
  if (text.size() < suffix.size()) return std::nullopt;
  const std::string_view tail = text.substr(text.size() - suffix.size());
  for (std::size_t i = 0; i < suffix.size(); ++i) {
    auto fold = [](char c) {
      return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    };
    if (fold(tail[i]) != fold(suffix[i])) return std::nullopt;
  }
  return std::string(text.substr(0, text.size() - suffix.size()));
}

std::string base_name_without_suffix(std::string_view relative, std::string_view suffix) {
  std::size_t end = relative.find_last_not_of('/');
  if (end == std::string_view::npos) return {};
  std::string_view trimmed = relative.substr(0, end + 1);
  std::size_t slash = trimmed.rfind('/');
  std::string_view name = slash == std::string_view::npos ? trimmed : trimmed.substr(slash + 1);
  if (!suffix.empty() && name.size() > suffix.size() && name.ends_with(suffix)) {
    name.remove_suffix(suffix.size());
  }
  return std::string(name);
}

std::string normalize_joined_path(const std::vector<std::string>& parts) {
  std::string joined;
  for (const std::string& part : parts) {
    if (part.empty()) continue;
    if (!joined.empty()) joined += '/';
    joined += part;
  }
  const bool absolute = joined.starts_with('/');
  const bool trailing = joined.ends_with('/');
  std::vector<std::string_view> stack;
  std::string_view rest = joined;
  while (true) {
    std::size_t slash = rest.find('/');
    std::string_view segment = rest.substr(0, slash);
    if (segment.empty() || segment == ".") {
      // skipped
    } else if (segment == "..") {
      if (!stack.empty() && stack.back() != "..") {
        stack.pop_back();
      } else if (!absolute) {
        stack.push_back(segment);
      }
    } else {
      stack.push_back(segment);
    }
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  std::string out = absolute ? "/" : "";
  for (std::size_t i = 0; i < stack.size(); ++i) {
    if (i > 0) out += '/';
    out += stack[i];
  }
  if (trailing && !stack.empty()) out += '/';
  if (out.empty()) return ".";
  return out;
}

std::string cache_pdc_path(std::string_view audio_id) {
  return normalize_relative_path(normalize_joined_path({".cache", std::string(audio_id) + ".pdc"}));
}

bool path_key_under_prefix(std::string_view text, std::string_view prefix_key) {
  const std::string key = normalize_path_key(text);
  if (key == prefix_key) return true;
  return key.size() > prefix_key.size() && key.starts_with(prefix_key) &&
         key[prefix_key.size()] == '/';
}

bool sorted_keys_contain(const std::vector<std::string>& sorted_keys, std::string_view text) {
  return std::binary_search(sorted_keys.begin(), sorted_keys.end(), normalize_path_key(text));
}

}  // namespace tolvaric::fmod
