#pragma once
// Hand-written scanners for the hot paths of the text model. Each one finds exactly what its
// expression finds (OBJECT_REGEX, the "rel-body:" expression), on valid UTF-8, several times
// faster: the opening tags of these expressions match deterministically, and their lazy bodies
// end at the first closing tag, which a substring search finds. Tests hold them to the
// expressions on generated texts and on real projects.

#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

namespace tolvaric::fmod {

// Position after the White_Space code points that start at pos (text must be valid UTF-8).
std::size_t skip_white_space(std::string_view text, std::size_t pos);

struct ObjectOpening {
  std::string_view class_name;
  std::string_view id;
  bool self_closing = false;
  // Just after the tag's ">" (or "/>").
  std::size_t end = 0;
};

// Matches <object\s+class="([^"]+)"\s+id="([^"]+)"(?:\s*/>|>) at pos, which holds "<object".
std::optional<ObjectOpening> match_object_opening(std::string_view text, std::size_t pos);

// Position after <relationship\s+name="name"> when it starts at pos, which holds "<relationship".
std::optional<std::size_t> match_relationship_opening(std::string_view text, std::size_t pos,
                                                      std::string_view name);

// Position after <property\s+name="name"> when it starts at pos, which holds "<property".
std::optional<std::size_t> match_property_opening(std::string_view text, std::size_t pos,
                                                  std::string_view name);

// Every "<relationship" block of text whose opening `opening(text, pos)` accepts (it returns where
// the block's body starts), left to right: `visit(body)` with the text up to the first
// "</relationship>". A refused opening lets the search go on from the next character, as an
// expression's scan does.
template <typename Opening, typename Visit>
void for_each_relationship_block(std::string_view text, Opening&& opening, Visit&& visit) {
  constexpr std::string_view open_tag = "<relationship";
  constexpr std::string_view close_tag = "</relationship>";
  std::size_t pos = 0;
  while (true) {
    const std::size_t open = text.find(open_tag, pos);
    if (open == std::string_view::npos) return;
    const std::optional<std::size_t> body = opening(text, open);
    if (!body) {
      pos = open + 1;
      continue;
    }
    const std::size_t close = text.find(close_tag, *body);
    // Without a closing tag no later block can match either.
    if (close == std::string_view::npos) return;
    visit(text.substr(*body, close - *body));
    pos = close + close_tag.size();
  }
}

// Calls visit(std::string_view content) for each match of the "rel-body:" expression of name,
// left to right: the text between <relationship\s+name="name"> and the first "</relationship>".
template <typename Visit>
void for_each_relationship_body(std::string_view text, std::string_view name, Visit&& visit) {
  for_each_relationship_block(
      text,
      [name](std::string_view t, std::size_t pos) {
        return match_relationship_opening(t, pos, name);
      },
      std::forward<Visit>(visit));
}

}  // namespace tolvaric::fmod
