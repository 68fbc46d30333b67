#pragma once
// Text edits of one object's block: literal first-occurrence replacement and the upsert of a
// property or relationship block. Replacement texts are always inserted literally.

#include <re2/re2.h>

#include <optional>
#include <string>
#include <string_view>

namespace tolvaric::fmod {

// text with the first plain-text occurrence of needle replaced by replacement; an unchanged copy
// when needle does not occur (an empty needle occurs at position 0).
std::string replace_first_occurrence(std::string_view text, std::string_view needle,
                                     std::string_view replacement);

// object_text with block put in, by the first branch that applies:
// 1. in place of the first match of own (white space before the old block stays);
// 2. before the first match of sibling, the sibling's line indentation repeated after the block;
// 3. before a "</object>" that ends the text, which is then indented by closing_indent (one level
//    of the file's indentation).
// In branches 1 and 2, when only white space stands before the insertion point on its line, the
// block's own leading white space is dropped: its first line keeps the line's indentation, its
// other lines their own.
// Otherwise (a self-closing object, text after the closing tag) the text is returned unchanged.
// Line breaks added here are single line feeds.
std::string upsert_xml_block(std::string_view object_text, const re2::RE2& own,
                             const re2::RE2& sibling, std::string_view block,
                             std::string_view closing_indent = "\t");

// upsert_xml_block with the first match of own in object_text already found (none when own does
// not match), for callers that find it without the expression.
std::string upsert_found_block(std::string_view object_text, std::optional<std::string_view> own,
                               const re2::RE2& sibling, std::string_view block,
                               std::string_view closing_indent = "\t");

}  // namespace tolvaric::fmod
