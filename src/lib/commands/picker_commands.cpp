// The four folder pickers. The dialog is the host's and answers later; no thread waits for it.

#include "lib/layer_internal.h"
#include "lib/window_rules.h"
#include "support/unicode.h"

namespace tolvaric {

namespace {

struct PickerKind {
  std::string_view command;
  std::string_view default_title;
  bool may_create_folders;
};

// The registered handlers keep references to these entries, so the table must have static
// lifetime.
constexpr PickerKind PICKERS[] = {
    {"fmod_select_project_folder", "Select the FMOD project", false},
    {"fmod_select_output_folder", "Select the output folder", true},
    {"fmod_select_banks_folder", "Select the banks folder", false},
    {"fmod_select_game_folder", "Select the War Thunder folder", false},
};

void pick(const PickerKind& kind, const CommandCall& call, ReplyChannel reply) {
  CommandArgs args(call.args, call.command);
  TOLVARIC_READ_ARG(title, args.optional_string("title"), reply);
  FolderPickerRequest request{dialog_title(*title, kind.default_title), call.window_label,
                              kind.may_create_folders};
  // The reply travels with the callback, so the call stays open after this function returns. If
  // the callback is destroyed without being called, the channel's last copy goes with it and the
  // call is refused.
  call.layer.host().pick_folder(
      std::move(request), [reply = std::move(reply)](std::optional<std::string> chosen) {
        if (!chosen) {
          reply(CommandReply::json("null"));
          return;
        }
        // Decoded first because dump throws on text that is not valid UTF-8.
        reply(CommandReply::json(Json(decode_utf8_lossy(*chosen)).dump()));
      });
}

}  // namespace

// Counts characters, not bytes, so the cut never splits one. For "Aé" the end moves from 0 to 1 to
// 3, which is two characters. A title of blanks trims to nothing and gives the fallback.
std::string dialog_title(const std::optional<std::string>& requested, std::string_view fallback) {
  if (!requested) return std::string(fallback);
  std::string_view text = trim_white_space(*requested);
  std::size_t chars = 0;
  std::size_t end = 0;
  while (end < text.size() && chars < DIALOG_TITLE_MAX_CHARS) {
    auto lead = static_cast<unsigned char>(text[end]);
    // The lead byte tells the length: 0xC3 gives 2, 0xE2 gives 3. A stray continuation byte such
    // as 0x80 counts as 1, so the loop still moves on.
    std::size_t length = lead < 0x80    ? 1
                         : lead >= 0xF0 ? 4
                         : lead >= 0xE0 ? 3
                         : lead >= 0xC0 ? 2
                                        : 1;
    // A sequence broken off at the end of the text would step past it, so the end is held to the
    // size.
    end = std::min(text.size(), end + length);
    ++chars;
  }
  if (end == 0) return std::string(fallback);
  return std::string(text.substr(0, end));
}

void register_picker_commands(CommandLayer& layer) {
  for (const PickerKind& kind : PICKERS) {
    layer.register_command({std::string(kind.command), CommandRuns::Task,
                            [&kind](const CommandCall& call, ReplyChannel reply) {
                              pick(kind, call, std::move(reply));
                            }});
  }
}

}  // namespace tolvaric
