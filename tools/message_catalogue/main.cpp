// Writes the engine's message catalogue as JSON, one record per entry in catalogue order, each
// with its name, how the page receives it ("message", "phase" or "record") and its text as the page
// would receive it, a sample standing in for the variable part: the page's translation table is
// checked against this list. Writes to the file named by the only argument, else to standard
// output.

#include "support/json.h"
#include "support/message_catalogue.h"

#include <fstream>
#include <iostream>
#include <string>

namespace {

const char* use_name(tolvaric::messages::MessageUse use) {
  switch (use) {
    case tolvaric::messages::MessageUse::Message:
      return "message";
    case tolvaric::messages::MessageUse::Phase:
      return "phase";
    case tolvaric::messages::MessageUse::RecordOnly:
      return "record";
  }
  return "record";
}

}  // namespace

// An exception ends the program through std::terminate, which names it.
// NOLINTNEXTLINE(bugprone-exception-escape)
int main(int argc, char** argv) {
  tolvaric::Json entries = tolvaric::Json::array();
  for (const auto& entry : tolvaric::messages::CATALOGUE) {
    std::string text(entry.lead);
    text += entry.before;
    text += entry.sample;
    text += entry.after;
    entries.push_back(tolvaric::Json{
        {"name", std::string(entry.name)}, {"use", use_name(entry.use)}, {"text", text}});
  }
  const std::string json = tolvaric::to_pretty_json(entries) + "\n";
  if (argc < 2) {
    std::cout << json;
    return std::cout ? 0 : 1;
  }
  std::ofstream out(argv[1], std::ios::binary);
  out << json;
  out.close();
  if (!out) {
    std::cerr << "cannot write " << argv[1] << "\n";
    return 1;
  }
  return 0;
}
