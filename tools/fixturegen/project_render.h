#pragma once
// Turns a ProjectDef into the list of files of its project folder and renders each file's bytes.
// Rendering one file depends only on the def, never on the other files, so files can be rendered
// and written in any order or in parallel, and an object that is equal in two defs renders to
// equal bytes in both.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "fixturegen/project_def.h"

namespace tolvaric::fixturegen {

enum class FileKind {
  kProjectFile,  // the .fspro
  kTopLevel,     // Master.xml, Mixer.xml, Tags.xml, Workspace.xml
  kRootObject,   // the fixed folders and objects in GUID-named files
  kAssetFolder,  // EncodableAsset files of Metadata/Asset
  kFolder,
  kBank,
  kAudioFile,
  kEvent,
  kBus,
  kVca,
  kSnapshot,
  kEffectPreset,
  kParameterPreset,
  kDataFile,
  kRawFile,
};

struct FileJob {
  std::string path{};  // relative to the project folder, "/" separated
  FileKind kind = FileKind::kRawFile;
  std::size_t index = 0;  // position in the def's list for this kind (or in a fixed table)
  std::string arg{};      // the asset folder name, for kAssetFolder
};

// Every file of the project, metadata first, in a fixed order.
std::vector<FileJob> plan_files(const ProjectDef& def);

// The bytes of one file.
std::string render_file(const ProjectDef& def, const FileJob& job);

// All files and their bytes, for small projects (tests, scenario diffs).
std::map<std::string, std::string> render_project(const ProjectDef& def);

// Pseudo-random content of a data file (size bytes; a RIFF/WAVE header when the name ends .wav).
std::string data_file_bytes(std::uint64_t seed, const DataFileDef& file);

}  // namespace tolvaric::fixturegen
