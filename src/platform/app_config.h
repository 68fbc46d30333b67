#pragma once
// The application configuration fixed at build time: identity, the main window, the security
// policy and the one site whose links the page may open.

#include <string_view>

#include "platform/site_settings.h"

namespace tolvaric::platform::config {

inline constexpr std::string_view kProductName = "Tolvaric Engine";
inline constexpr std::string_view kIdentifier = "com.roduze.tolvaric";
inline constexpr std::string_view kPackageName = "tolvaric-engine";
inline constexpr std::string_view kAutomationName = "tolvaric-engine";

inline constexpr int kMainWidth = 1000;
inline constexpr int kMainHeight = 680;
inline constexpr int kMainMinWidth = 760;
inline constexpr int kMainMinHeight = 520;
// #0a0c0f
inline constexpr double kBackgroundRed = 10 / 255.0;
inline constexpr double kBackgroundGreen = 12 / 255.0;
inline constexpr double kBackgroundBlue = 15 / 255.0;

inline constexpr std::string_view kScheme = "app";
inline constexpr std::string_view kOrigin = "app://localhost";
inline constexpr std::string_view kMainPage = "app://localhost/index.html";
inline constexpr std::string_view kStickerPage = "app://localhost/brand-overlay.html";

inline constexpr std::string_view kFontStyleOrigin = "https://fonts.googleapis.com";
inline constexpr std::string_view kFontFileOrigin = "https://fonts.gstatic.com";
inline constexpr std::string_view kIpcOrigin = "http://ipc.localhost";

// kMakerHost, the maker's web site and the only host the link opener serves, comes from
// platform/site_settings.h, written from config/site.json.

}  // namespace tolvaric::platform::config
