#pragma once
// Whether a metadata text is well-formed XML, decided by a real XML parser (libxml2). The text
// model itself never builds a tree; this check only guards what the engine writes or carries
// over, so that a cut or damaged file never reaches a project.

#include <string_view>

namespace tolvaric::fmod {

// True when text is one well-formed XML document. No network access, no external entities, no
// messages on standard error; safe to call from several threads at once. A document of the plain
// form below is judged without the parser, every other text by it.
bool is_well_formed_xml(std::string_view text);

// The parser's verdict alone.
bool is_well_formed_xml_by_parser(std::string_view text);

// True for a document of the plain form FMOD Studio saves, a subset of what the parser accepts:
// the declaration `<?xml version="1.0" encoding="UTF-8"?>` first, then one element of ASCII names
// without ":", none beginning with "xml" (attributes quoted, each name once), holding only
// elements and text of valid UTF-8 characters that XML allows, the five predefined entities and
// no "]]>"; no deeper than 64 elements, at most 1 MiB, nothing but white space after it. False
// for anything else, well-formed or not.
bool is_plain_well_formed_xml(std::string_view text);

}  // namespace tolvaric::fmod
