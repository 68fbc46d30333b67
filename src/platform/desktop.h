#pragma once
// The desktop program's windows on GTK 3 + WebKitGTK: the frameless main window with its web view
// and page bridge, the corner sticker window, and what the page's host services do to them. Runs
// on the interface thread only; other threads reach it through post_to_ui.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "platform/asset_table.h"

namespace tolvaric::platform {

inline constexpr std::string_view kMainLabel = "main";
inline constexpr std::string_view kStickerLabel = "brand-overlay";

// The answer to one page call: the reply's JSON text, or the text the call is refused with.
struct PageReply {
  bool refused = false;
  std::string text;
};
using PageReplyFn = std::function<void(PageReply)>;

struct DesktopOptions {
  const EmbeddedAssetTable* assets = nullptr;
  std::string data_dir;  // the web view's storage; fixed so local storage survives restarts
  bool automation = false;
  std::string version;
  // A program command from the main page (any thread may answer, once).
  std::function<void(std::string command, std::string args_json, PageReplyFn reply)> on_command;
  // A close request of the main window: answer true to keep the window open.
  std::function<bool()> veto_close;
  // The main window's state, position, size or scale changed, or it was destroyed.
  std::function<void()> on_main_configured;
  std::function<void()> on_main_moved;
  std::function<void()> on_main_destroyed;
  std::function<void()> on_focus_in;
  // The sticker page finished loading.
  std::function<void()> on_sticker_loaded;
  // A compositing manager started or stopped: without one the sticker's transparency is black.
  std::function<void(bool composited)> on_compositing_changed;
};

struct WindowHandle {
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
};

class Desktop {
 public:
  explicit Desktop(DesktopOptions options);
  ~Desktop();
  Desktop(const Desktop&) = delete;
  Desktop& operator=(const Desktop&) = delete;

  // Builds the main window hidden and loads its page; false with a message when WebKit fails.
  bool create_main_window(std::string& error);
  // Builds the hidden sticker window owned by the main window (click-through comes from
  // GtkHost::set_ignore_cursor_events).
  bool create_sticker_window(std::string& error);

  // Maps or unmaps a window. The sticker is mapped only while a compositing manager runs: its
  // transparent pixels would be drawn black without one.
  void show(std::string_view label);
  void hide(std::string_view label);
  // Lets every click through the window to what lies beneath it (an empty input shape), or not.
  void set_click_through(std::string_view label, bool through);
  // Whether a compositing manager runs on the main window's screen.
  bool composited() const;

  WindowHandle* window(std::string_view label);
  bool is_visible(std::string_view label);
  bool is_minimized(std::string_view label);
  bool is_maximized(std::string_view label);
  bool is_fullscreen(std::string_view label);

  // Close request through the guard.
  void request_close(std::string_view label);
  void destroy(std::string_view label);

  // Delivers an event to the main page when it listens for it.
  void emit_to_main(std::string_view event, std::string_view payload_json);
  // Runs a script in the window's page without waiting for it.
  void run_script(std::string_view label, std::string_view script);

  WebKitWebContext* context() const { return context_; }

 private:
  friend struct DesktopSignals;
  void handle_page_message(JSCValue* value, WebKitScriptMessageReply* reply);
  void handle_host_service(const std::string& command, const std::string& args_json,
                           PageReplyFn reply);
  void reply_to_page(WebKitScriptMessageReply* reply, JSCContext* context, const PageReply& answer);

  DesktopOptions options_;
  WebKitWebContext* context_ = nullptr;
  WindowHandle main_;
  WindowHandle sticker_;
  GdkWindowState main_state_ = GdkWindowState(0);
  std::map<std::string, std::set<long long>, std::less<>> listeners_;
  long long next_listener_id_ = 1;
  bool cursor_on_edge_ = false;
  bool sticker_load_failed_ = false;
  // What the sticker's state machine asked for last; the compositor decides whether it maps.
  bool sticker_wanted_ = false;
  bool sticker_click_through_ = false;
  GdkScreen* screen_ = nullptr;
  // The page asked to drag the window: the move starts once the pointer travels with the button
  // held, so a double click on the drag region still reaches the page as one.
  bool drag_pending_ = false;
  int drag_x_ = 0;
  int drag_y_ = 0;
  int last_width_ = -1;
  int last_height_ = -1;
};

}  // namespace tolvaric::platform
