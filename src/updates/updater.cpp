#include "updates/updater.h"

#include "updates/signed_release.h"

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
  const UpdateLimits& limits = config_.settings.limits;
  HttpRequest request{config_.settings.endpoint,
                      {{"Accept", "application/json"}},
                      config_.settings.allow_loopback_http,
                      cancel};
  request.max_bytes = limits.feed_max_bytes;
  request.too_large = "The update feed is larger than " + size_text(limits.feed_max_bytes);
  request.deadline = limits.feed_deadline;
  const auto body = http_get(request, "Update feed request");
  if (!body) return std::unexpected(body.error());
  return read_feed(std::string_view(reinterpret_cast<const char*>(body->data()), body->size()),
                   config_.running_version, config_.settings.allow_loopback_http);
}

std::expected<PackageFile, std::string> Updater::download(const UpdateOffer& offer,
                                                          const ChunkCallback& on_chunk,
                                                          const std::function<void()>& on_done,
                                                          const std::atomic<bool>* cancel) const {
  const UpdateLimits& limits = config_.settings.limits;
  HttpRequest request{offer.url,
                      {{"Accept", "application/octet-stream"}},
                      config_.settings.allow_loopback_http,
                      cancel};
  request.max_bytes = limits.package_max_bytes;
  request.too_large = "The update package is larger than " + size_text(limits.package_max_bytes);
  request.low_speed = limits.download_floor;
  auto package = PackageFile::create_beside(tree_.root);
  if (!package) return std::unexpected(package.error());
  const BodySink to_file = [&](std::span<const std::uint8_t> chunk) {
    return package->write(chunk);
  };
  if (auto fetched = http_stream(request, "Download request", to_file, on_chunk); !fetched)
    return std::unexpected(fetched.error());
  if (auto closed = package->finish(); !closed) return std::unexpected(closed.error());
  if (on_done) on_done();
  const auto comment = verify_minisign_file(key_, offer.signature, package->path());
  if (!comment) return std::unexpected(comment.error());
  if (auto release = check_signed_release(*comment, offer.version, config_.running_version);
      !release)
    return std::unexpected(release.error());
  return std::move(*package);
}

std::expected<void, std::string> Updater::install(PackageFile package) const {
  const auto program = replace_installed_tree(tree_, package.path());
  package.remove();
  if (!program) return std::unexpected(program.error());
  if (config_.restart) return config_.restart(*program);
  if (auto started = start_detached(*program); !started) return started;
  std::fflush(nullptr);
  std::_Exit(0);
}

}  // namespace tolvaric::updates
