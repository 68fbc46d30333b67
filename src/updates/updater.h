#pragma once
// The updater: asks the feed, downloads and verifies a newer package, installs it and restarts.

#include "updates/feed.h"
#include "updates/http.h"
#include "updates/installer.h"
#include "updates/minisign.h"

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tolvaric::updates {

// Where updates come from: fixed when the program is built (see settings.h).
struct UpdaterSettings {
  // The feed's full address.
  std::string endpoint;
  // The Base64 text of the minisign public-key file that signs the packages.
  std::string public_key;
  // Plain http to the loopback interface, for a local test feed only.
  bool allow_loopback_http = false;
};

// Starts the new program and ends this process; returns only on failure.
using RestartProgram =
    std::function<std::expected<void, std::string>(const std::filesystem::path&)>;

struct UpdaterConfig {
  UpdaterSettings settings;
  std::string running_version;
  // The running program's file; its installed tree is the one an update replaces.
  std::filesystem::path program;
  // Empty: start the new program detached and exit with status 0.
  RestartProgram restart;
};

// The running program's file, from /proc/self/exe.
std::filesystem::path running_program_path();

class Updater {
 public:
  // Fails when the settings are unusable or the program does not run from a tree it can replace.
  static std::expected<Updater, std::string> build(UpdaterConfig config);

  // Asks the feed: an offer newer than the running version, nothing, or an error.
  std::expected<std::optional<UpdateOffer>, std::string> check(
      const std::atomic<bool>* cancel = nullptr) const;

  // Downloads the offer's package, reporting each chunk, then verifies its signature.
  std::expected<std::vector<std::uint8_t>, std::string> download(
      const UpdateOffer& offer, const ChunkCallback& on_chunk, const std::function<void()>& on_done,
      const std::atomic<bool>* cancel = nullptr) const;

  // Replaces the installed tree with the package and restarts into it. With the default restart
  // it returns only on failure.
  std::expected<void, std::string> install(const UpdateOffer& offer,
                                           std::span<const std::uint8_t> package) const;

  const InstalledTree& installed_tree() const { return tree_; }

 private:
  Updater(UpdaterConfig config, MinisignPublicKey key, InstalledTree tree);

  UpdaterConfig config_;
  MinisignPublicKey key_;
  InstalledTree tree_;
};

}  // namespace tolvaric::updates
