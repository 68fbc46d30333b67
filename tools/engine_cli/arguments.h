#pragma once
// The command-line parser every subcommand of the engine tool shares: a fixed list of positional
// arguments and named options ("--name value", "--name=value" or a bare "--flag"); "--" ends the
// options so that a path beginning with "-" can still be given.

#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tolvaric::engine_cli {

struct OptionDef {
  std::string_view name;  // without the leading "--"
  bool takesValue = false;
  bool required = false;
  // When not empty, the only values the option accepts.
  std::vector<std::string_view> choices = {};
  // What an option left out stands for, for the help text; empty when there is nothing to say.
  std::string_view byDefault = {};
};

struct ArgumentDef {
  std::vector<std::string_view> positionals;  // names, for the usage text
  std::vector<OptionDef> options;
};

struct ParsedArguments {
  std::vector<std::string> positionals;
  std::map<std::string, std::string, std::less<>> values;  // options with a value
  std::vector<std::string> flags;                          // options without one

  bool has_flag(std::string_view name) const;
  std::optional<std::string> value(std::string_view name) const;
};

// Parses the arguments that follow the subcommand's name. A usage fault (unknown option, missing
// value, repeated option, a value outside the option's choices, a required option left out,
// wrong number of positionals) is returned as a message.
std::expected<ParsedArguments, std::string> parse_arguments(std::span<const std::string> args,
                                                            const ArgumentDef& def);

// "PROJECT [--label LABEL] [--light]" for a def; a required option has no brackets and an option
// with choices lists them: "--mode copy|direct".
std::string usage_of(const ArgumentDef& def);

// One line per option with a default: "--scope: aggressive". Empty when no option has one.
std::string defaults_of(const ArgumentDef& def);

// "changes|audio_table|aggressive".
std::string choices_text(const std::vector<std::string_view>& choices);

}  // namespace tolvaric::engine_cli
