#pragma once
// Small donor and target metadata files for the user-object tests.

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "common/test_support.h"

namespace tolvaric::fmod::user_object_test {

using Refs = std::vector<std::pair<std::string, std::string>>;

// One object with an optional name and relationships to other objects.
inline std::string object_xml(const std::string& class_name, const std::string& id,
                              const std::string& name, const Refs& refs) {
  std::string text = "<?xml version=\"1.0\"?>\n<objects serializationModel=\"Studio.02.02.00\">\n";
  text += "\t<object class=\"" + class_name + "\" id=\"" + id + "\">\n";
  if (!name.empty())
    text += "\t\t<property name=\"name\">\n\t\t\t<value>" + name + "</value>\n\t\t</property>\n";
  for (const auto& [relationship, destination] : refs)
    text += "\t\t<relationship name=\"" + relationship + "\">\n\t\t\t<destination>" + destination +
            "</destination>\n\t\t</relationship>\n";
  text += "\t</object>\n</objects>\n";
  return text;
}

// Writes root/Metadata/<kind>/<stem>.xml and returns its path.
inline std::filesystem::path write_object(const std::filesystem::path& root,
                                          const std::string& kind, const std::string& stem,
                                          const std::string& text) {
  const auto file = root / "Metadata" / kind / (stem + ".xml");
  testing::write_file(file, text);
  return file;
}

// Runs body in a child process without root's rights (so that a file without read permission
// really cannot be read there) after opening every folder from file's up to root for all users.
// The child's exit code: body's answer (0 for success), or 2 when it could not drop its rights.
inline int run_unprivileged_with_locked_file(const std::filesystem::path& root,
                                             const std::filesystem::path& file,
                                             const std::function<bool()>& body) {
  namespace fs = std::filesystem;
  for (fs::path folder = file.parent_path(); folder != root.parent_path();
       folder = folder.parent_path())
    fs::permissions(folder, fs::perms::all);
  fs::permissions(file, fs::perms::none);
  const pid_t child = fork();
  if (child == 0) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
    _exit(body() ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  fs::permissions(file, fs::perms::owner_all);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace tolvaric::fmod::user_object_test
