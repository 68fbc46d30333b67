#include "lib/command_layer.h"

#include <map>

namespace tolvaric {

struct CommandLayer::Impl {
  Host& host;
  TolvaricState state;
  std::map<std::string, CommandDefinition, std::less<>> commands;
  explicit Impl(Host& h) : host(h) {}
};

CommandLayer::CommandLayer(Host& host, CommandLayerOptions) : impl_(std::make_unique<Impl>(host)) {}
CommandLayer::~CommandLayer() {
  shutdown();
}

void CommandLayer::dispatch_command(std::string_view, std::string_view command, std::string_view,
                                    ReplyChannel reply) {
  reply(CommandReply::refusal("Command " + std::string(command) + " not found"));
}

void CommandLayer::register_command(CommandDefinition definition) {
  impl_->commands[definition.name] = std::move(definition);
}

void CommandLayer::shutdown() {}

TolvaricState& CommandLayer::state() {
  return impl_->state;
}
Host& CommandLayer::host() {
  return impl_->host;
}

}  // namespace tolvaric
