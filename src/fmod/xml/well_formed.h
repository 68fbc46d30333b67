#pragma once
// Whether a metadata text is well-formed XML, decided by a real XML parser (libxml2). The text
// model itself never builds a tree; this check only guards what the engine writes or carries
// over, so that a cut or damaged file never reaches a project.

#include <string_view>

namespace tolvaric::fmod {

// True when text is one well-formed XML document. No network access, no external entities, no
// messages on standard error; safe to call from several threads at once.
bool is_well_formed_xml(std::string_view text);

}  // namespace tolvaric::fmod
