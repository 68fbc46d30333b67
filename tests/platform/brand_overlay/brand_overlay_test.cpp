#include "brand_overlay/brand_overlay.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tolvaric {
namespace {

using namespace std::chrono_literals;

// A host with one main window and the sticker, whose sleeps wait on a virtual clock that only the
// test moves. Everything it is asked to do is recorded with the virtual time.
class StickerHost final : public Host {
 public:
  bool main_exists = true;
  bool sticker_exists = true;
  bool visible = false, minimized = false, maximized = false, fullscreen = false;
  WindowPosition outer{400, 300};
  double scale = 1.0;

  // "<ms> <operation>", in order.
  std::vector<std::string> log() {
    std::lock_guard lock(mutex_);
    return log_;
  }
  void clear_log() {
    std::lock_guard lock(mutex_);
    log_.clear();
  }
  void record(const std::string& what) {
    std::lock_guard lock(mutex_);
    log_.push_back(std::to_string(now_ms_) + " " + what);
  }

  // Moves the clock from one wake time to the next, letting the woken steps run at each, up to
  // `by` from now.
  void advance(std::chrono::milliseconds by, BrandOverlay& overlay) {
    settle(overlay);
    long long target;
    {
      std::lock_guard lock(mutex_);
      target = now_ms_ + by.count();
    }
    for (;;) {
      {
        std::lock_guard lock(mutex_);
        long long next = target;
        for (const auto& [id, wake] : sleepers_)
          next = std::min(next, wake);
        now_ms_ = std::max(now_ms_, next);
      }
      clock_moved_.notify_all();
      settle(overlay);
      std::lock_guard lock(mutex_);
      if (now_ms_ >= target) return;
    }
  }
  void settle(BrandOverlay& overlay) {
    const auto limit = std::chrono::steady_clock::now() + 10s;
    for (;;) {
      {
        std::lock_guard lock(mutex_);
        bool due = false;
        for (const auto& [id, wake] : sleepers_)
          due = due || wake <= now_ms_;
        if (!due && sleepers_.size() == overlay.pending_tasks()) return;
      }
      ASSERT_LT(std::chrono::steady_clock::now(), limit) << "the sticker's steps never settled";
      std::this_thread::sleep_for(1ms);
    }
  }

  bool has_window(std::string_view label) override {
    return label == "main" ? main_exists : label == kBrandOverlayLabel && sticker_exists;
  }
  HostStatus show_window(std::string_view label) override { return op("show", label); }
  HostStatus hide_window(std::string_view label) override { return op("hide", label); }
  HostStatus focus_window(std::string_view label) override { return op("focus", label); }
  HostStatus unminimize_window(std::string_view label) override { return op("unminimize", label); }
  HostStatus minimize_window(std::string_view label) override { return op("minimize", label); }
  HostStatus maximize_window(std::string_view label) override { return op("maximize", label); }
  HostStatus unmaximize_window(std::string_view label) override { return op("unmaximize", label); }
  HostStatus close_window(std::string_view label) override { return op("close", label); }
  HostStatus destroy_window(std::string_view label) override { return op("destroy", label); }
  HostValue<bool> is_window_visible(std::string_view) override { return visible; }
  HostValue<bool> is_window_minimized(std::string_view) override { return minimized; }
  HostValue<bool> is_window_maximized(std::string_view) override { return maximized; }
  HostValue<bool> is_window_fullscreen(std::string_view) override { return fullscreen; }
  HostValue<double> window_scale_factor(std::string_view) override { return scale; }
  HostValue<WindowPosition> window_outer_position(std::string_view) override { return outer; }
  HostStatus move_window(std::string_view label, WindowPosition p) override {
    record("move " + std::string(label) + " " + std::to_string(p.x) + "," + std::to_string(p.y));
    return {};
  }
  HostStatus set_window_zoom(std::string_view, double) override { return {}; }
  HostStatus set_ignore_cursor_events(std::string_view, bool) override { return {}; }
  HostStatus emit_to_all(std::string_view event, std::string_view payload) override {
    return emit_to_window("*", event, payload);
  }
  HostStatus emit_to_window(std::string_view label, std::string_view event,
                            std::string_view payload) override {
    record("emit " + std::string(label) + " " + std::string(event) + " " + std::string(payload));
    return {};
  }
  HostStatus post_to_interface_thread(std::function<void()>) override {
    return std::unexpected(std::string("not used"));
  }
  bool on_interface_thread() override { return std::this_thread::get_id() == test_thread_; }
  void pick_folder(FolderPickerRequest,
                   std::function<void(std::optional<std::string>)> done) override {
    done(std::nullopt);
  }
  HostStatus start_program(const std::string&, const std::vector<std::string>&) override {
    return {};
  }
  HostStatus file_manager_show_items(const std::vector<std::string>&) override { return {}; }
  std::chrono::steady_clock::time_point monotonic_now() override {
    std::lock_guard lock(mutex_);
    return std::chrono::steady_clock::time_point(std::chrono::milliseconds(now_ms_));
  }
  std::chrono::system_clock::time_point utc_now() override { return {}; }
  bool sleep_for(std::chrono::nanoseconds duration, std::stop_token stop) override {
    std::unique_lock lock(mutex_);
    const long long wake =
        now_ms_ + std::chrono::duration_cast<std::chrono::milliseconds>(duration).count();
    const long long id = next_sleeper_++;
    sleepers_[id] = wake;
    const bool woke = clock_moved_.wait(lock, stop, [&] { return now_ms_ >= wake; });
    sleepers_.erase(id);
    return woke;
  }

 private:
  HostStatus op(const char* name, std::string_view label) {
    record(std::string(name) + " " + std::string(label));
    return {};
  }
  std::thread::id test_thread_ = std::this_thread::get_id();
  std::mutex mutex_;
  std::condition_variable_any clock_moved_;
  long long now_ms_ = 0;
  long long next_sleeper_ = 0;
  std::map<long long, long long> sleepers_;
  std::vector<std::string> log_;
};

struct Fixture {
  StickerHost host;
  BrandOverlay overlay{host, [this](std::string_view label, std::string_view script) {
                         host.record("script " + std::string(label) + " " + std::string(script));
                       }};
  void normal() {
    host.visible = true;
    host.minimized = host.maximized = host.fullscreen = false;
  }
  // Page loaded, main window normal, sticker released and its entrance played.
  void revealed() {
    normal();
    overlay.update();
    overlay.on_page_loaded();
    overlay.release();
    host.advance(200ms, overlay);
    host.advance(60ms, overlay);
    host.clear_log();
  }
};

const std::string kEnter = "script brand-overlay " + std::string(kBrandOverlayEnterScript);
const std::string kShown = "script brand-overlay " + std::string(kBrandOverlayShownScript);
const std::string kHide = "script brand-overlay " + std::string(kBrandOverlayHideScript);

TEST(BrandOverlay, PageLoadedWhileMainHiddenIsActiveButStaysHidden) {
  Fixture f;
  f.overlay.on_page_loaded();
  f.host.advance(1000ms, f.overlay);
  EXPECT_EQ(f.host.log(), std::vector<std::string>{"0 emit main app:brand-overlay-change true"});
  EXPECT_TRUE(f.overlay.is_active());
  const BrandOverlayState state = f.overlay.snapshot();
  EXPECT_TRUE(state.ready);
  EXPECT_TRUE(state.held);
  EXPECT_FALSE(state.shown);
  EXPECT_EQ(state.mainMode, MainWindowMode::Hidden);
}

TEST(BrandOverlay, ReleaseOnANormalWindowRevealsAtOnceAndEntersSixtyLater) {
  Fixture f;
  f.overlay.on_page_loaded();
  f.normal();
  f.overlay.update();  // held: nothing shows yet
  f.host.clear_log();
  f.overlay.release();
  f.host.settle(f.overlay);
  EXPECT_EQ(f.host.log(),
            (std::vector<std::string>{"0 move brand-overlay 336,244", "0 show brand-overlay"}));
  f.host.advance(59ms, f.overlay);
  EXPECT_EQ(f.host.log().size(), 2u);
  f.host.advance(1ms, f.overlay);
  EXPECT_EQ(f.host.log().back(), "60 " + kEnter);
  EXPECT_TRUE(f.overlay.snapshot().entered);
}

TEST(BrandOverlay, RevealDelaysByWhereTheMainWindowComesFrom) {
  struct Case {
    const char* name;
    void (*leave)(StickerHost&);
    long long delay_ms;
    std::vector<std::string> events;
  };
  const Case cases[] = {
      {"minimised", [](StickerHost& h) { h.minimized = true; }, 260, {}},
      {"maximised",
       [](StickerHost& h) { h.maximized = true; },
       200,
       {"app:brand-overlay-change false", "app:brand-overlay-change true"}},
      {"full screen",
       [](StickerHost& h) { h.fullscreen = true; },
       200,
       {"app:brand-overlay-change false", "app:brand-overlay-change true"}},
      {"hidden", [](StickerHost& h) { h.visible = false; }, 200, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.revealed();
    c.leave(f.host);
    f.overlay.update();
    f.host.advance(1000ms, f.overlay);
    EXPECT_FALSE(f.overlay.snapshot().shown);
    f.normal();
    f.host.clear_log();
    f.overlay.update();
    f.host.settle(f.overlay);
    f.host.advance(std::chrono::milliseconds(c.delay_ms - 1), f.overlay);
    std::vector<std::string> log = f.host.log();
    EXPECT_NE(std::find(log.begin(), log.end(), "1260 show brand-overlay"), log.end());
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [](const std::string& l) { return l.ends_with(kShown); }),
              0);
    f.host.advance(1ms, f.overlay);
    log = f.host.log();
    EXPECT_EQ(log.back(), std::to_string(1260 + c.delay_ms) + " " + kShown);
    std::vector<std::string> events;
    for (const std::string& line : f.host.log()) {
      if (line.find(" emit main ") != std::string::npos)
        events.push_back(line.substr(line.find("app:")));
    }
    // Only the coming back is in this log; the leaving's event was cleared with it.
    if (!c.events.empty()) {
      EXPECT_EQ(events, std::vector<std::string>{c.events.back()});
    }
  }
}

TEST(BrandOverlay, MaximisingHidesFortyLaterAndTellsThePage) {
  Fixture f;
  f.revealed();
  f.host.maximized = true;
  f.overlay.update();
  f.host.settle(f.overlay);
  EXPECT_EQ(f.host.log(), (std::vector<std::string>{"260 emit main app:brand-overlay-change false",
                                                    "260 " + kHide}));
  EXPECT_FALSE(f.overlay.is_active());
  f.host.advance(39ms, f.overlay);
  EXPECT_EQ(f.host.log().size(), 2u);
  f.host.advance(1ms, f.overlay);
  EXPECT_EQ(f.host.log().back(), "300 hide brand-overlay");
}

TEST(BrandOverlay, MinimiseAndRestoreWithinTheHideDelayKeepsTheWindow) {
  Fixture f;
  f.revealed();
  f.host.minimized = true;
  f.overlay.update();
  f.host.advance(20ms, f.overlay);
  f.normal();
  f.overlay.update();
  f.host.advance(1000ms, f.overlay);
  const std::vector<std::string> log = f.host.log();
  EXPECT_EQ(std::count_if(log.begin(), log.end(),
                          [](const std::string& l) { return l.ends_with("hide brand-overlay"); }),
            0);
  // Minimised counts as in use: no event either way.
  EXPECT_EQ(std::count_if(log.begin(), log.end(),
                          [](const std::string& l) { return l.find("emit") != std::string::npos; }),
            0);
  EXPECT_EQ(log.back(), "540 " + kShown);
  EXPECT_TRUE(f.overlay.snapshot().shown);
}

TEST(BrandOverlay, AHideBeforeTheRevealDelayEndsKeepsTheClassOff) {
  Fixture f;
  f.revealed();
  f.host.minimized = true;
  f.overlay.update();
  f.host.advance(100ms, f.overlay);
  f.normal();
  f.overlay.update();  // reveal after 260 ms
  f.host.advance(100ms, f.overlay);
  f.host.maximized = true;
  f.overlay.update();  // hide before the reveal's delay is over
  f.host.advance(1000ms, f.overlay);
  const std::vector<std::string> log = f.host.log();
  EXPECT_EQ(std::count_if(log.begin(), log.end(),
                          [](const std::string& l) { return l.ends_with(kShown); }),
            0);
  EXPECT_EQ(log.back(), "500 hide brand-overlay");
}

TEST(BrandOverlay, APageReloadPlaysTheEntranceAgain) {
  Fixture f;
  f.revealed();
  f.overlay.on_page_loaded();
  f.host.advance(60ms, f.overlay);
  EXPECT_EQ(f.host.log(), (std::vector<std::string>{"260 move brand-overlay 336,244",
                                                    "260 show brand-overlay", "320 " + kEnter}));
}

TEST(BrandOverlay, FollowsTheMainWindowOnlyWhileShownAndNormal) {
  Fixture f;
  f.overlay.on_page_loaded();
  f.normal();
  f.host.outer = {10, 20};
  f.overlay.on_main_moved();  // held, not shown: stays
  EXPECT_TRUE(f.host.log().back().find("move") == std::string::npos);
  f.revealed();
  f.host.outer = {1000, 700};
  f.host.scale = 1.25;
  f.overlay.on_main_moved();
  EXPECT_EQ(f.host.log(), std::vector<std::string>{"260 move brand-overlay 920,630"});
}

TEST(BrandOverlay, OffsetsScaleWithHalvesAwayFromZero) {
  const std::tuple<double, int, int> cases[] = {
      {1.0, 64, 56},
      {1.25, 80, 70},
      {1.5, 96, 84},
      {2.0, 128, 112},
      {0.0, 0, 0},
      {-1.0, -64, -56},
      {1.0078125, 65, 56},  // 64.5 rounds up, 56.4375 down
      {1e12, 2147483647, 2147483647},
  };
  for (const auto& [scale, dx, dy] : cases) {
    EXPECT_EQ(brand_overlay_offset(scale), std::make_pair(dx, dy)) << scale;
  }
}

TEST(BrandOverlay, WithoutTransparencyTheStickerStaysHiddenAndIsNotInUse) {
  Fixture f;
  // The hidden sticker follows the normal main window all the same; what matters here is the rest.
  const auto without_moves = [&f] {
    std::vector<std::string> log = f.host.log();
    std::erase_if(log, [](const std::string& line) { return line.find(" move ") != line.npos; });
    return log;
  };
  f.overlay.set_transparent(false);
  f.normal();
  f.overlay.update();
  f.overlay.on_page_loaded();
  f.overlay.release();
  f.host.advance(1000ms, f.overlay);
  // The header keeps its own lockup: nothing says the sticker is in use, nothing is shown.
  EXPECT_EQ(without_moves(), std::vector<std::string>{});
  EXPECT_FALSE(f.overlay.is_active());

  // A compositor starts: the sticker comes, with its entrance.
  f.overlay.set_transparent(true);
  f.host.advance(60ms, f.overlay);
  EXPECT_EQ(without_moves(),
            (std::vector<std::string>{"1000 emit main app:brand-overlay-change true",
                                      "1000 show brand-overlay", "1060 " + kEnter}));
  EXPECT_TRUE(f.overlay.is_active());

  // It stops: the sticker goes and the header takes its lockup back.
  f.host.clear_log();
  f.overlay.set_transparent(false);
  f.host.advance(40ms, f.overlay);
  EXPECT_EQ(without_moves(),
            (std::vector<std::string>{"1060 emit main app:brand-overlay-change false",
                                      "1060 " + kHide, "1100 hide brand-overlay"}));
  EXPECT_FALSE(f.overlay.is_active());
}

TEST(BrandOverlay, WithoutItsWindowsNothingHappens) {
  Fixture f;
  f.host.sticker_exists = false;
  f.normal();
  f.overlay.on_page_loaded();
  f.overlay.release();
  f.host.advance(1000ms, f.overlay);
  EXPECT_TRUE(f.host.log().empty());
  EXPECT_FALSE(f.overlay.is_active());
}

}  // namespace
}  // namespace tolvaric
