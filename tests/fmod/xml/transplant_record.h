#pragma once
// The fields of the inventory's event record that a transplant reads, in the same shape, for the
// transplant tests to build by hand.

#include <optional>
#include <string>
#include <vector>

namespace tolvaric::testing {

struct TransplantRecord {
  std::string id;
  std::string path;
  std::string name;
  std::optional<std::string> folderId;
  std::vector<std::string> banks;
};

}  // namespace tolvaric::testing
