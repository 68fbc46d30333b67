/*
 * Decides whether a signature's trusted comment permits the offered update. The comment must
 * already be verified, since no signature is checked here. Its first three words have to be the
 * program name, a readable version and the platform; the checks run in order and the first
 * mismatch is returned as a text.
 */
#include "updates/signed_release.h"

#include "updates/version.h"

#include <vector>

namespace tolvaric::updates {
namespace {

constexpr std::string_view kProgramName = "tolvaric-engine";

// Splits at runs of spaces and stops after max_words. The results are views into text, so they
// last only as long as it does. With a limit of 3, "a  b c d" gives a, b and c.
std::vector<std::string_view> words(std::string_view text, std::size_t max_words) {
  std::vector<std::string_view> out;
  while (out.size() < max_words) {
    const std::size_t start = text.find_first_not_of(' ');
    if (start == std::string_view::npos) break;
    text.remove_prefix(start);
    const std::size_t end = text.find(' ');
    out.push_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end);
  }
  return out;
}

}  // namespace

std::expected<void, std::string> check_signed_release(std::string_view trusted_comment,
                                                      std::string_view offered_version,
                                                      std::string_view running_version) {
  const auto parts = words(trusted_comment, 3);
  if (parts.size() < 3 || parts[0] != kProgramName || !parse_version(parts[1]))
    return std::unexpected("The update signature does not name a release of this program: " +
                           std::string(trusted_comment));
  const std::string_view version = parts[1];
  const std::string_view platform = parts[2];
  // Compared as text, so another spelling of an equal version is refused too.
  if (version != offered_version)
    return std::unexpected("The update signature is for version " + std::string(version) +
                           ", not the offered " + std::string(offered_version));
  if (platform != UPDATE_PLATFORM)
    return std::unexpected("The update signature is for platform " + std::string(platform) +
                           ", not " + std::string(UPDATE_PLATFORM));
  const auto running = parse_version(running_version);
  if (!running) return std::unexpected("The running program's " + running.error());
  // The signed version was parsed above, so the dereference has a value. An equal version is
  // refused like an older one.
  if (compare_versions(*parse_version(version), *running) != std::strong_ordering::greater)
    return std::unexpected("The update signature is for version " + std::string(version) +
                           ", not newer than the running " + std::string(running_version));
  return {};
}

}  // namespace tolvaric::updates
