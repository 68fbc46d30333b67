#pragma once
// Small hand-built inventories for the comparison tests: only the fields the comparison reads.

#include "fmod/analyze/inventory.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tolvaric::fmod::compare_test {

// A vector rather than an initializer_list: tables of cases hold these and must own them.
using Counts = std::vector<std::pair<std::string, std::uint64_t>>;

inline CountMap counts(const Counts& entries) {
  CountMap map;
  for (const auto& [key, value] : entries)
    map[key] = value;
  return map;
}

// An event whose sound signature is derived from its class counts the way the reader derives it,
// so that two events with the same classes have the same signature.
inline EventRecord make_event(std::string path, const Counts& classes = {},
                              const Counts& health = {}) {
  EventRecord event;
  event.id = "{id:" + path + "}";
  event.path = path;
  event.classCounts = counts({{"Event", 1}});
  for (const auto& [key, value] : classes)
    event.classCounts[key] = value;
  event.directAudioRefHealth = counts(health);
  std::string signature;
  for (const char* name :
       {"EventSound", "MultiSound", "ProgrammerSound", "SingleSound", "SoundScatterer"}) {
    auto found = event.classCounts.find(name);
    if (found == event.classCounts.end() || found->second == 0) continue;
    if (!signature.empty()) signature += ',';
    signature += std::string(name) + ":" + std::to_string(found->second);
  }
  event.soundSignature = signature.empty() ? "no_sound_modules" : signature;
  return event;
}

inline void add_event(ProjectInventory& inventory, EventRecord event) {
  std::string path = event.path;
  inventory.events[path] = std::move(event);
  inventory.summary.eventCount = inventory.events.size();
}

inline AudioTableKeyEntry key_entry(std::string bank_id, std::string table_id,
                                    std::string source_directory, std::string file = "x.wav") {
  AudioTableKeyEntry entry;
  entry.audioTableId = std::move(table_id);
  entry.bank = "bank " + bank_id;
  entry.bankId = std::move(bank_id);
  entry.file = std::move(file);
  entry.sourceDirectory = std::move(source_directory);
  return entry;
}

}  // namespace tolvaric::fmod::compare_test
