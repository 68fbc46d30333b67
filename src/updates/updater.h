#pragma once
// The updater: asks the feed, downloads and verifies a newer package, installs it and restarts.

#include "updates/feed.h"
#include "updates/http.h"
#include "updates/installer.h"
#include "updates/minisign.h"
#include "updates/package_file.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tolvaric::updates {

// What a feed or a server may make the updater take. A real feed is a few hundred bytes, a real
// package tens of MiB, and a real mirror sends far more than the floor.
struct UpdateLimits {
  std::uint64_t feed_max_bytes = std::uint64_t{1} << 20;
  std::chrono::seconds feed_deadline{60};
  std::uint64_t package_max_bytes = std::uint64_t{512} << 20;
  LowSpeedFloor download_floor{1024, std::chrono::seconds{60}};
};

// Where updates come from: fixed when the program is built (see settings.h).
struct UpdaterSettings {
  // The feed's full address.
  std::string endpoint;
  // The Base64 text of the minisign public-key file that signs the packages.
  std::string public_key;
  // Plain http to the loopback interface, for a local test feed only.
  bool allow_loopback_http = false;
  UpdateLimits limits = {};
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
  [[nodiscard]] static std::expected<Updater, std::string> build(UpdaterConfig config);

  // Asks the feed: an offer newer than the running version, nothing, or an error.
  [[nodiscard]] std::expected<std::optional<UpdateOffer>, std::string> check(
      const std::atomic<bool>* cancel = nullptr) const;

  // Downloads the offer's package into a file beside the installed tree, reporting each chunk,
  // then verifies its signature and that the signature vouches for the offered version of this
  // platform, newer than the running one.
  [[nodiscard]] std::expected<PackageFile, std::string> download(
      const UpdateOffer& offer, const ChunkCallback& on_chunk, const std::function<void()>& on_done,
      const std::atomic<bool>* cancel = nullptr) const;

  // Replaces the installed tree with the package and restarts into it. With the default restart
  // it returns only on failure. The package file is gone afterwards either way.
  [[nodiscard]] std::expected<void, std::string> install(PackageFile package) const;

  const InstalledTree& installed_tree() const { return tree_; }

 private:
  Updater(UpdaterConfig config, MinisignPublicKey key, InstalledTree tree);

  UpdaterConfig config_;
  MinisignPublicKey key_;
  InstalledTree tree_;
};

}  // namespace tolvaric::updates
