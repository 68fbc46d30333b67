#pragma once
// Renderers of new metadata blocks. Names, ids and values are inserted raw, without escaping,
// so a value read by the readers and written back is unchanged. Lines are joined with a line
// feed, with none before the first line or after the last.

#include <span>
#include <string>
#include <string_view>

namespace tolvaric::fmod {

// indent<relationship name="name">, one indent+step<destination>id</destination> line per id,
// indent</relationship>. An empty ids list gives the empty text. step is one level of the
// file's indentation: a tab, or the spaces of a file indented with spaces.
std::string render_relationship_block(std::string_view indent, std::string_view name,
                                      std::span<const std::string> ids,
                                      std::string_view step = "\t");

// indent<property name="name">, indent+step<value>value</value>, indent</property>.
std::string render_property_block(std::string_view indent, std::string_view name,
                                  std::string_view value, std::string_view step = "\t");

}  // namespace tolvaric::fmod
