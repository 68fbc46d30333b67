#include "engine_cli/arguments.h"

#include <algorithm>

namespace tolvaric::engine_cli {

namespace {

const OptionDef* find_option(const ArgumentDef& def, std::string_view name) {
  for (const OptionDef& option : def.options) {
    if (option.name == name) return &option;
  }
  return nullptr;
}

std::string choices_of(const OptionDef& option) {
  return choices_text(option.choices);
}

}  // namespace

std::string choices_text(const std::vector<std::string_view>& choices) {
  std::string text;
  for (std::string_view choice : choices) {
    if (!text.empty()) text += '|';
    text += choice;
  }
  return text;
}

std::string defaults_of(const ArgumentDef& def) {
  std::string text;
  for (const OptionDef& option : def.options) {
    if (option.byDefault.empty()) continue;
    text += "--";
    text += option.name;
    text += ": ";
    text += option.byDefault;
    text += '\n';
  }
  return text;
}

bool ParsedArguments::has_flag(std::string_view name) const {
  return std::find(flags.begin(), flags.end(), name) != flags.end();
}

std::optional<std::string> ParsedArguments::value(std::string_view name) const {
  auto found = values.find(name);
  if (found == values.end()) return std::nullopt;
  return found->second;
}

std::expected<ParsedArguments, std::string> parse_arguments(std::span<const std::string> args,
                                                            const ArgumentDef& def) {
  ParsedArguments parsed;
  bool options_ended = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (options_ended || !arg.starts_with("--")) {
      parsed.positionals.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_ended = true;
      continue;
    }
    std::string_view body = std::string_view(arg).substr(2);
    std::optional<std::string> inline_value;
    if (const std::size_t equals = body.find('='); equals != std::string_view::npos) {
      inline_value = std::string(body.substr(equals + 1));
      body = body.substr(0, equals);
    }
    const OptionDef* option = find_option(def, body);
    if (option == nullptr) return std::unexpected("unknown option --" + std::string(body));
    const std::string name(body);
    if (parsed.values.contains(name) || parsed.has_flag(name)) {
      return std::unexpected("option --" + name + " given more than once");
    }
    if (!option->takesValue) {
      if (inline_value) return std::unexpected("option --" + name + " takes no value");
      parsed.flags.push_back(name);
      continue;
    }
    if (!inline_value) {
      if (i + 1 >= args.size()) return std::unexpected("option --" + name + " needs a value");
      inline_value = args[++i];
    }
    if (!option->choices.empty() && std::find(option->choices.begin(), option->choices.end(),
                                              *inline_value) == option->choices.end()) {
      return std::unexpected("option --" + name + " must be " + choices_of(*option));
    }
    parsed.values.emplace(name, std::move(*inline_value));
  }
  for (const OptionDef& option : def.options) {
    if (option.required && !parsed.values.contains(option.name) && !parsed.has_flag(option.name)) {
      return std::unexpected("option --" + std::string(option.name) + " is required");
    }
  }
  if (parsed.positionals.size() != def.positionals.size()) {
    return std::unexpected("expected " + std::to_string(def.positionals.size()) +
                           " argument(s), got " + std::to_string(parsed.positionals.size()));
  }
  return parsed;
}

std::string usage_of(const ArgumentDef& def) {
  std::string usage;
  for (std::string_view name : def.positionals) {
    if (!usage.empty()) usage += ' ';
    usage += name;
  }
  for (const OptionDef& option : def.options) {
    if (!usage.empty()) usage += ' ';
    if (!option.required) usage += '[';
    usage += "--";
    usage += option.name;
    if (option.takesValue) {
      usage += ' ';
      if (!option.choices.empty()) {
        usage += choices_of(option);
      } else {
        for (char c : option.name)
          usage += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
      }
    }
    if (!option.required) usage += ']';
  }
  return usage;
}

}  // namespace tolvaric::engine_cli
