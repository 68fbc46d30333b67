#include "updates/updater.h"

#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <utility>

namespace tolvaric::updates {

std::filesystem::path running_program_path() {
  std::error_code error;
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : path;
}

Updater::Updater(UpdaterConfig config, MinisignPublicKey key, InstalledTree tree)
    : config_(std::move(config)), key_(key), tree_(std::move(tree)) {}

std::expected<Updater, std::string> Updater::build(UpdaterConfig config) {
  if (config.settings.endpoint.empty())
    return std::unexpected("No update feed is configured in this build");
  if (auto allowed =
          check_url_allowed(config.settings.endpoint, config.settings.allow_loopback_http);
      !allowed)
    return std::unexpected(allowed.error());
  const auto key = parse_minisign_public_key(config.settings.public_key);
  if (!key) return std::unexpected(key.error());
  auto tree = find_installed_tree(config.program);
  if (!tree)
    return std::unexpected("The program does not run from an installed tree it can replace: " +
                           config.program.string());
  return Updater(std::move(config), *key, std::move(*tree));
}

std::expected<std::optional<UpdateOffer>, std::string> Updater::check(
    const std::atomic<bool>* cancel) const {
  HttpRequest request{config_.settings.endpoint,
                      {{"Accept", "application/json"}},
                      config_.settings.allow_loopback_http,
                      cancel};
  const auto body = http_get(request, "Update feed request");
  if (!body) return std::unexpected(body.error());
  return read_feed(std::string_view(reinterpret_cast<const char*>(body->data()), body->size()),
                   config_.running_version, config_.settings.allow_loopback_http);
}

std::expected<std::vector<std::uint8_t>, std::string> Updater::download(
    const UpdateOffer& offer, const ChunkCallback& on_chunk, const std::function<void()>& on_done,
    const std::atomic<bool>* cancel) const {
  HttpRequest request{offer.url,
                      {{"Accept", "application/octet-stream"}},
                      config_.settings.allow_loopback_http,
                      cancel};
  auto package = http_get(request, "Download request", on_chunk);
  if (!package) return std::unexpected(package.error());
  if (on_done) on_done();
  if (auto verified = verify_minisign(key_, offer.signature, *package); !verified)
    return std::unexpected(verified.error());
  return package;
}

std::expected<void, std::string> Updater::install(const UpdateOffer&,
                                                  std::span<const std::uint8_t> package) const {
  const auto program = replace_installed_tree(tree_, package);
  if (!program) return std::unexpected(program.error());
  if (config_.restart) return config_.restart(*program);
  if (auto started = start_detached(*program); !started) return started;
  std::fflush(nullptr);
  std::_Exit(0);
}

}  // namespace tolvaric::updates
