// The program that the install tests place in an installed tree: it runs one update check with
// the settings its build takes from the environment, then asks the page command to install and
// restart. It ends with status 0 inside the install when that succeeds.

#include "lib/commands/update_commands.h"
#include "updates/support/fake_host.h"
#include "updates/update_state.h"

#include <chrono>
#include <cstdio>
#include <future>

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
  register_update_commands(layer, updates);
  std::promise<CommandReply> answer;
  auto reply = answer.get_future();
  layer.dispatch_command("main", "install_and_restart_update", "",
                         [&](CommandReply r) { answer.set_value(std::move(r)); });
  if (reply.wait_for(std::chrono::seconds(60)) != std::future_status::ready) return 5;
  std::fprintf(stderr, "probe: install answered %s\n", reply.get().text.c_str());
  return 4;
}
