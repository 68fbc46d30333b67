// The program that the install tests place in an installed tree: it runs one update check with
// the settings its build takes from the environment, then asks the page command to install and
// restart. It ends with status 0 inside the install when that succeeds.

#include "lib/commands/update_commands.h"
#include "updates/support/fake_host.h"
#include "updates/update_state.h"

#include <cstdio>
#include <optional>

int main() {
  using namespace tolvaric;
  testing::FakeHost host;
  updates::Updates updates(host, updates::program_updater_factory());
  updates.check_and_download_update();
  const auto status = updates.update_status_snapshot();
  if (status.state != "ready") {
    std::fprintf(stderr, "probe: no update ready: %s\n",
                 to_compact_json(updates::update_status_json(status)).c_str());
    return 3;
  }
  CommandLayer layer(host);
  const Json no_arguments = Json::object();
  for (const auto& definition : update_command_definitions(updates)) {
    if (definition.name != "install_and_restart_update") continue;
    std::optional<CommandReply> reply;
    definition.handler(CommandCall{layer, "main", definition.name, no_arguments},
                       [&](CommandReply answer) { reply = std::move(answer); });
    std::fprintf(stderr, "probe: install answered %s\n", reply ? reply->text.c_str() : "nothing");
  }
  return 4;
}
