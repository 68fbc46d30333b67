#include "brand_overlay/brand_overlay.h"

#include <cmath>
#include <limits>
#include <utility>

namespace tolvaric {

namespace {

constexpr std::string_view kMain = "main";

int saturate(double value) {
  const double rounded = std::round(value);  // halves away from zero
  if (std::isnan(rounded)) return 0;
  if (rounded >= static_cast<double>(std::numeric_limits<int>::max())) {
    return std::numeric_limits<int>::max();
  }
  if (rounded <= static_cast<double>(std::numeric_limits<int>::min())) {
    return std::numeric_limits<int>::min();
  }
  return static_cast<int>(rounded);
}

}  // namespace

std::pair<int, int> brand_overlay_offset(double scale_factor) {
  return {saturate(BRAND_OVERLAY_OFFSET_X * scale_factor),
          saturate(BRAND_OVERLAY_OFFSET_Y * scale_factor)};
}

BrandOverlay::BrandOverlay(Host& host, RunPageScript run_script)
    : host_(host), run_script_(std::move(run_script)) {}

BrandOverlay::~BrandOverlay() {
  std::list<Task> tasks;
  {
    std::lock_guard lock(tasks_mutex_);
    tasks.swap(tasks_);
  }
  for (Task& task : tasks)
    task.thread.request_stop();
  // jthreads join as the list goes.
}

bool BrandOverlay::windows_present() {
  return host_.has_window(kMain) && host_.has_window(kBrandOverlayLabel);
}

MainWindowMode BrandOverlay::classify_main_window() {
  const auto visible = host_.is_window_visible(kMain);
  if (!visible || !*visible) return MainWindowMode::Hidden;
  if (host_.is_window_minimized(kMain).value_or(false)) return MainWindowMode::Minimized;
  if (host_.is_window_maximized(kMain).value_or(false)) return MainWindowMode::Maximized;
  if (host_.is_window_fullscreen(kMain).value_or(false)) return MainWindowMode::Maximized;
  return MainWindowMode::Normal;
}

void BrandOverlay::position() {
  const auto outer = host_.window_outer_position(kMain);
  const auto scale = host_.window_scale_factor(kMain);
  if (!outer || !scale) return;
  const auto [dx, dy] = brand_overlay_offset(*scale);
  (void)host_.move_window(kBrandOverlayLabel, WindowPosition{outer->x - dx, outer->y - dy});
}

void BrandOverlay::on_page_loaded() {
  {
    std::lock_guard lock(mutex_);
    state_.ready = true;
    state_.shown = false;
    state_.entered = false;
  }
  update();
}

void BrandOverlay::update() {
  // Window queries made under the lock wait for the interface thread; from there they answer at
  // once, so the decision is always taken on it.
  if (!host_.on_interface_thread()) {
    (void)host_.post_to_interface_thread([this] { update(); });
    return;
  }
  if (!windows_present()) return;
  const MainWindowMode mode = classify_main_window();
  std::lock_guard lock(mutex_);
  std::chrono::milliseconds delay{0};
  if (mode == MainWindowMode::Normal) {
    if (state_.mainMode == MainWindowMode::Minimized) {
      delay = BRAND_OVERLAY_RESTORE_DELAY_MS;
    } else if (state_.mainMode == MainWindowMode::Hidden ||
               state_.mainMode == MainWindowMode::Maximized) {
      delay = BRAND_OVERLAY_SHOW_DELAY_MS;
    }
  }
  state_.mainMode = mode;
  const bool active = state_.ready && state_.transparent && mode != MainWindowMode::Maximized;
  if (active != state_.active) {
    state_.active = active;
    (void)host_.emit_to_window(kMain, kBrandOverlayEvent, active ? "true" : "false");
  }
  if (mode == MainWindowMode::Normal) position();
  if (state_.ready && state_.transparent && mode == MainWindowMode::Normal && !state_.held) {
    if (!state_.shown) {
      state_.shown = true;
      const std::uint64_t generation = ++state_.generation;
      (void)host_.show_window(kBrandOverlayLabel);
      start_task([this, delay, generation](const std::stop_token& stop) {
        reveal_task(delay, generation, stop);
      });
    }
  } else if (state_.shown) {
    state_.shown = false;
    const std::uint64_t generation = ++state_.generation;
    run_script_(kBrandOverlayLabel, kBrandOverlayHideScript);
    start_task(
        [this, generation](std::stop_token stop) { hide_task(generation, std::move(stop)); });
  }
}

void BrandOverlay::on_main_moved() {
  if (!windows_present()) return;
  bool shown;
  {
    std::lock_guard lock(mutex_);
    shown = state_.shown;
  }
  if (shown && classify_main_window() == MainWindowMode::Normal) position();
}

void BrandOverlay::release() {
  {
    std::lock_guard lock(mutex_);
    state_.held = false;
  }
  update();
}

void BrandOverlay::set_transparent(bool transparent) {
  {
    std::lock_guard lock(mutex_);
    state_.transparent = transparent;
  }
  update();
}

bool BrandOverlay::is_active() {
  std::lock_guard lock(mutex_);
  return state_.active;
}

BrandOverlayState BrandOverlay::snapshot() {
  std::lock_guard lock(mutex_);
  return state_;
}

void BrandOverlay::reveal_task(std::chrono::milliseconds delay, std::uint64_t generation,
                               const std::stop_token& stop) {
  if (!host_.sleep_for(delay, stop)) return;
  bool first;
  {
    std::lock_guard lock(mutex_);
    if (state_.generation != generation || !state_.shown) return;
    first = !state_.entered;
    state_.entered = true;
  }
  if (first) {
    if (!host_.sleep_for(BRAND_OVERLAY_ENTER_DELAY_MS, stop)) return;
    std::lock_guard lock(mutex_);
    if (state_.generation != generation) return;
  }
  if (host_.has_window(kBrandOverlayLabel)) {
    run_script_(kBrandOverlayLabel, first ? kBrandOverlayEnterScript : kBrandOverlayShownScript);
  }
}

void BrandOverlay::hide_task(std::uint64_t generation, std::stop_token stop) {
  if (!host_.sleep_for(BRAND_OVERLAY_HIDE_DELAY_MS, std::move(stop))) return;
  std::uint64_t current;
  {
    std::lock_guard lock(mutex_);
    current = state_.generation;
  }
  if (current == generation && host_.has_window(kBrandOverlayLabel)) {
    (void)host_.hide_window(kBrandOverlayLabel);
  }
}

void BrandOverlay::start_task(std::function<void(std::stop_token)> body) {
  std::lock_guard lock(tasks_mutex_);
  // Threads whose step is over are joined here, so the list stays short.
  tasks_.remove_if([](const Task& task) { return task.done->load(); });
  auto done = std::make_shared<std::atomic<bool>>(false);
  tasks_.push_back(Task{std::jthread([body = std::move(body), done](std::stop_token stop) {
                          body(std::move(stop));
                          done->store(true);
                        }),
                        done});
}

std::size_t BrandOverlay::pending_tasks() {
  std::lock_guard lock(tasks_mutex_);
  std::size_t pending = 0;
  for (const Task& task : tasks_)
    pending += task.done->load() ? 0 : 1;
  return pending;
}

}  // namespace tolvaric
