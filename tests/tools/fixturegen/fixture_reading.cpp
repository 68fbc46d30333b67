#include "tools/fixturegen/fixture_reading.h"

#include <sys/stat.h>

#include <algorithm>
#include <ranges>

#include "common/test_support.h"

namespace tolvaric::testing {

namespace fs = std::filesystem;

namespace {

std::string between(const std::string& text, std::size_t& pos, const std::string& open,
                    const std::string& close) {
  std::size_t a = text.find(open, pos);
  if (a == std::string::npos) {
    pos = std::string::npos;
    return {};
  }
  a += open.size();
  std::size_t b = text.find(close, a);
  if (b == std::string::npos) {
    pos = std::string::npos;
    return {};
  }
  pos = b + close.size();
  return text.substr(a, b - a);
}

}  // namespace

std::vector<ReadObject> read_objects(std::string text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
  std::erase(text, '\r');
  std::vector<ReadObject> out;
  std::size_t pos = 0;
  while ((pos = text.find("\t<object class=\"", pos)) != std::string::npos) {
    ReadObject o;
    std::size_t p = pos;
    o.cls = between(text, p, "class=\"", "\"");
    o.id = between(text, p, "id=\"", "\"");
    std::size_t tag_end = text.find('>', p);
    bool empty = tag_end != std::string::npos && text[tag_end - 1] == '/';
    std::size_t end = empty ? tag_end : text.find("\t</object>", p);
    std::string body = text.substr(p, end - p);
    for (std::size_t q = 0; q != std::string::npos;) {
      std::size_t start = body.find("<property name=\"", q);
      if (start == std::string::npos) break;
      std::size_t r = start;
      std::string name = between(body, r, "<property name=\"", "\"");
      std::string value = between(body, r, "<value>", "</value>");
      o.properties.emplace(name, value);
      q = r;
    }
    for (std::size_t q = 0; q != std::string::npos;) {
      std::size_t start = body.find("<relationship name=\"", q);
      if (start == std::string::npos) break;
      std::size_t r = start;
      std::string name = between(body, r, "<relationship name=\"", "\"");
      std::size_t close = body.find("</relationship>", r);
      std::string block = body.substr(r, close - r);
      auto& list = o.relationships[name];
      for (std::size_t d = 0; d != std::string::npos;) {
        std::string id = between(block, d, "<destination>", "</destination>");
        if (d != std::string::npos) list.push_back(id);
      }
      q = close;
    }
    out.push_back(std::move(o));
    pos = end == std::string::npos ? text.size() : end + 1;
  }
  return out;
}

std::vector<std::string> list_tree(const fs::path& root) {
  std::vector<std::string> out;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::end(it); ++it) {
    if (it->is_regular_file()) out.push_back(fs::relative(it->path(), root).generic_string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::int64_t mtime_ms(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return -1;
  return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
}

std::map<std::string, std::string> event_paths_on_disk(const fs::path& root) {
  struct Node {
    std::string name, parent;
  };
  std::map<std::string, Node> nodes;
  std::map<std::string, bool> is_event;
  for (const char* folder : {"EventFolder", "Event"}) {
    fs::path dir = root / "Metadata" / folder;
    if (!fs::exists(dir)) continue;
    for (const auto& entry : fs::directory_iterator(dir)) {
      for (const auto& o : read_objects(read_file(entry.path()))) {
        bool event = o.cls == "Event";
        if (!event && o.cls != "EventFolder" && o.cls != "MasterEventFolder") continue;
        auto rel = o.relationships.find("folder");
        std::string parent = rel == o.relationships.end() ? "" : rel->second.front();
        // The master folder's name does not show in paths.
        auto named = o.properties.find("name");
        std::string name = o.cls == "MasterEventFolder" || named == o.properties.end()
                               ? std::string()
                               : named->second;
        nodes[o.id] = {name, parent};
        is_event[o.id] = event;
        if (event) break;
      }
    }
  }
  std::map<std::string, std::string> out;
  for (const auto& [id, event] : is_event) {
    if (!event) continue;
    std::vector<std::string> parts;
    std::string at = id;
    for (int guard = 0; !at.empty() && guard < 64; ++guard) {
      auto it = nodes.find(at);
      if (it == nodes.end()) break;
      if (!it->second.name.empty()) parts.push_back(it->second.name);
      at = it->second.parent;
    }
    std::string path;
    for (const auto& part : std::ranges::reverse_view(parts))
      path += (path.empty() ? "" : "/") + part;
    out[id] = path;
  }
  return out;
}

namespace {

template <typename F>
void for_each_object(const fs::path& root, F f) {
  for (auto it = fs::recursive_directory_iterator(root / "Metadata"); it != fs::end(it); ++it) {
    if (!it->is_regular_file() || it->path().extension() != ".xml") continue;
    for (const auto& o : read_objects(read_file(it->path())))
      f(o);
  }
}

}  // namespace

std::set<std::string> defined_ids(const fs::path& root) {
  std::set<std::string> ids;
  for_each_object(root, [&](const ReadObject& o) { ids.insert(o.id); });
  return ids;
}

std::set<std::string> referenced_ids(const fs::path& root) {
  std::set<std::string> ids;
  for_each_object(root, [&](const ReadObject& o) {
    for (const auto& [name, list] : o.relationships)
      ids.insert(list.begin(), list.end());
  });
  return ids;
}

}  // namespace tolvaric::testing
