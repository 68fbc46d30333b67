#pragma once
// The corner sticker's state machine: when the sticker window shows, when its page plays the
// entrance or the fade, when it hides, and whether the main window's header should leave out its
// own brand lockup ("app:brand-overlay-change"). It works through the Host only, so its timing
// runs on a test host's virtual clock as well as on the real one.

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string_view>
#include <thread>

#include "lib/host.h"

namespace tolvaric {

inline constexpr std::string_view kBrandOverlayLabel = "brand-overlay";
inline constexpr std::string_view kBrandOverlayEvent = "app:brand-overlay-change";

inline constexpr int BRAND_OVERLAY_WIDTH = 500;
inline constexpr int BRAND_OVERLAY_HEIGHT = 200;
inline constexpr int BRAND_OVERLAY_OFFSET_X = 64;
inline constexpr int BRAND_OVERLAY_OFFSET_Y = 56;
inline constexpr std::chrono::milliseconds BRAND_OVERLAY_RESTORE_DELAY_MS{260};
inline constexpr std::chrono::milliseconds BRAND_OVERLAY_SHOW_DELAY_MS{200};
inline constexpr std::chrono::milliseconds BRAND_OVERLAY_ENTER_DELAY_MS{60};
inline constexpr std::chrono::milliseconds BRAND_OVERLAY_HIDE_DELAY_MS{40};

inline constexpr std::string_view kBrandOverlayEnterScript =
    "document.documentElement.classList.add('enter')";
inline constexpr std::string_view kBrandOverlayShownScript =
    "document.documentElement.classList.add('shown')";
inline constexpr std::string_view kBrandOverlayHideScript =
    "document.documentElement.classList.remove('enter', 'shown')";

enum class MainWindowMode { Hidden = 0, Minimized = 1, Maximized = 2, Normal = 3 };

struct BrandOverlayState {
  std::uint64_t generation = 0;
  MainWindowMode mainMode = MainWindowMode::Hidden;
  bool ready = false;
  bool held = true;
  bool shown = false;
  bool entered = false;
  bool active = false;
  // The sticker can be drawn transparent (a compositing manager runs). Without that its window
  // would be an opaque box, so it is neither shown nor counted as in use: the main window's header
  // then keeps its own brand lockup.
  bool transparent = true;
  bool operator==(const BrandOverlayState&) const = default;
};

// Runs a script in a window's page without waiting for it; failures are the caller's to ignore.
using RunPageScript = std::function<void(std::string_view label, std::string_view script)>;

// The dx, dy of the sticker from the main window's outer corner at a scale factor: halves away
// from zero, saturated to 32 bits.
std::pair<int, int> brand_overlay_offset(double scale_factor);

class BrandOverlay {
 public:
  BrandOverlay(Host& host, RunPageScript run_script);
  // Stops the timed steps still waiting and joins their threads.
  ~BrandOverlay();
  BrandOverlay(const BrandOverlay&) = delete;
  BrandOverlay& operator=(const BrandOverlay&) = delete;

  // The sticker's page finished loading (a load that only started does not count).
  void on_page_loaded();
  // The main window was resized, its scale or state changed, or the page load / release asks.
  void update();
  void on_main_moved();
  void release();
  // A compositing manager started (true) or stopped (false).
  void set_transparent(bool transparent);
  bool is_active();

  MainWindowMode classify_main_window();
  void position();
  BrandOverlayState snapshot();

  // Timed steps started and not yet over (tests on a virtual clock settle on it).
  std::size_t pending_tasks();

 private:
  void reveal_task(std::chrono::milliseconds delay, std::uint64_t generation,
                   const std::stop_token& stop);
  void hide_task(std::uint64_t generation, std::stop_token stop);
  void start_task(std::function<void(std::stop_token)> body);
  bool windows_present();

  Host& host_;
  RunPageScript run_script_;
  std::mutex mutex_;
  BrandOverlayState state_;

  struct Task {
    std::jthread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::mutex tasks_mutex_;
  std::list<Task> tasks_;
};

}  // namespace tolvaric
