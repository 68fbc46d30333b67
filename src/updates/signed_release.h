#pragma once
// Which release an update signature vouches for. The feed that names the version is not signed;
// the signature's trusted comment is, so the comment decides what a package is.

#include <expected>
#include <string>
#include <string_view>

namespace tolvaric::updates {

// The platform this program's packages are built for, as release packing names it.
inline constexpr std::string_view UPDATE_PLATFORM = "linux-x86_64";

// Accepts a trusted comment of the form "tolvaric-engine <version> <platform> <anything>" only
// when it names exactly the offered version and this platform, and that version is newer than
// the running one. A true signature of an older release, offered by the feed under a newer
// version, is refused here.
[[nodiscard]] std::expected<void, std::string> check_signed_release(
    std::string_view trusted_comment, std::string_view offered_version,
    std::string_view running_version);

}  // namespace tolvaric::updates
