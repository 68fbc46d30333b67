/*
 * Builds the main window and the sticker window, serves their pages from the embedded assets and
 * carries messages between the main page and the program. Both web views share the context made in
 * the constructor, and the main window must exist before the sticker, which is transient for it.
 * GTK and WebKit signals arrive in DesktopSignals, which updates the Desktop's handles and flags
 * and calls the callbacks in options_. A page request goes through handle_page_message and comes
 * back through reply_to_page; events go out through emit_to_main. Operations by label do nothing
 * when that window does not exist.
 */
#include "platform/desktop.h"

#include <gdk/gdkx.h>
#include <libsoup/soup.h>

#include <nlohmann/json.hpp>

#include "lib/arguments.h"
#include "platform/app_config.h"
#include "platform/bridge_script.h"
#include "platform/page_permissions.h"
#include "platform/ui_thread.h"

namespace tolvaric::platform {

using nlohmann::json;

namespace {

// Width of the resize zone inside each edge, in GTK's logical pixels. In a view 1000 wide, x below
// 5 is the left edge and x from 995 on is the right one.
constexpr int kResizeBorder = 5;

GdkRGBA background_colour() {
  return GdkRGBA{config::kBackgroundRed, config::kBackgroundGreen, config::kBackgroundBlue, 1.0};
}

// Gives a quoted and escaped JSON string that can be pasted into a script. Invalid UTF-8 becomes
// the replacement character; without that setting dump would throw.
std::string json_text(std::string_view text) {
  return json(std::string(text)).dump(-1, ' ', false, json::error_handler_t::replace);
}

// The page icon is the brand's 32 by 32 picture; it doubles as the icon of every window that sets
// none of its own. A missing or unreadable picture leaves the system's default.
void set_default_window_icon(const EmbeddedAssetTable* assets) {
  if (!assets) return;
  const std::optional<std::string> png = load_asset(*assets, "/icon.png");
  if (!png) return;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  if (!loader) return;
  const bool written = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png->data()),
                                               png->size(), nullptr);
  // A loader must be closed before its last reference is dropped, even after a failed write, and
  // the picture is complete only after the close. The picture belongs to the loader, so the loader
  // is released after the icon has been set.
  const bool closed = gdk_pixbuf_loader_close(loader, nullptr);
  if (written && closed) {
    if (GdkPixbuf* icon = gdk_pixbuf_loader_get_pixbuf(loader)) gtk_window_set_default_icon(icon);
  }
  g_object_unref(loader);
}

// The window manager iconifies the sticker along with its owner; mapped again with that state
// remembered, it would ask to start iconified, and the window manager iconifies a transient's whole
// family, the main window included. So it always maps as a normal window.
void map_sticker(GtkWidget* window) {
  gtk_window_deiconify(GTK_WINDOW(window));
  gtk_widget_show(window);
}

// An empty region and no region are opposites here: with an empty one no point of the window takes
// the mouse, so clicks fall through, while null removes the shape and the whole window takes
// clicks again.
void apply_input_shape(GtkWidget* window, bool through) {
  if (through) {
    cairo_region_t* none = cairo_region_create();
    gtk_widget_input_shape_combine_region(window, none);
    cairo_region_destroy(none);
  } else {
    gtk_widget_input_shape_combine_region(window, nullptr);
  }
}

}  // namespace

// GTK and WebKit call plain functions; these forward to the Desktop they were given.
struct DesktopSignals {
  // Answers a request for the app scheme from the embedded table. Each request gets a new nonce,
  // and serve_asset puts the same one into the page and its policy. A foreign address, a missing
  // table and an unknown path all end in the same not-found error.
  static void serve_scheme(WebKitURISchemeRequest* request, gpointer data) {
    auto* desktop = static_cast<Desktop*>(data);
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    std::optional<ServedAsset> served;
    if (is_own_page(uri) && desktop->options_.assets) {
      served = serve_asset(*desktop->options_.assets, webkit_uri_scheme_request_get_path(request),
                           new_style_nonce());
    }
    if (!served) {
      GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "%s not found", uri);
      webkit_uri_scheme_request_finish_error(request, error);
      g_error_free(error);
      return;
    }
    // WebKit reads the stream after this function has returned, so the body moves to the heap and
    // is deleted when the last reference to its bytes goes.
    auto* body = new std::string(std::move(served->body));
    GBytes* bytes = g_bytes_new_with_free_func(
        body->data(), body->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, body);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
    webkit_uri_scheme_response_set_status(response, 200, "OK");
    webkit_uri_scheme_response_set_content_type(response, served->content_type.c_str());
    // With nosniff WebKit trusts only the header map's Content-Type, so it goes there as well.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", served->content_type.c_str());
    soup_message_headers_append(headers, "Content-Security-Policy",
                                served->content_security_policy.c_str());
    soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
    // A stored copy would bring an old nonce back on a later load.
    soup_message_headers_append(headers, "Cache-Control", "no-store");
    // The response takes over the headers, so they are not released here as the other objects are.
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
  }

  // Gives the automation session the main window's existing view instead of opening another. That
  // view was created as controlled by automation when the option was set.
  static WebKitWebView* automation_web_view(WebKitAutomationSession*, gpointer data) {
    return static_cast<Desktop*>(data)->main_.view;
  }

  static void automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                 gpointer data) {
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, std::string(config::kAutomationName).c_str());
    // Parts missing from the version text stay 0: 2.5 is reported as 2, 5, 0.
    unsigned major = 0, minor = 0, micro = 0;
    std::sscanf(static_cast<Desktop*>(data)->options_.version.c_str(), "%u.%u.%u", &major, &minor,
                &micro);
    webkit_application_info_set_version(info, major, minor, micro);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(automation_web_view), data);
  }

  static gboolean page_message(WebKitUserContentManager*, JSCValue* value,
                               WebKitScriptMessageReply* reply, gpointer data) {
    static_cast<Desktop*>(data)->handle_page_message(value, reply);
    // TRUE tells WebKit that the reply is taken care of, even if it is sent later.
    return TRUE;
  }

  // Only the program's own pages, in the same window: links go through the opener.
  static gboolean decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                WebKitPolicyDecisionType type, gpointer) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
      auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
      WebKitNavigationAction* action =
          webkit_navigation_policy_decision_get_navigation_action(navigation);
      WebKitURIRequest* request = webkit_navigation_action_get_request(action);
      if (!is_own_page(webkit_uri_request_get_uri(request))) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
      }
    }
    // Whatever is not refused above, such as a response or a navigation to an own page, is left to
    // WebKit's default handling.
    return FALSE;
  }

  // Returning no view means that a script's request for a new window opens nothing.
  static GtkWidget* create_window(WebKitWebView*, WebKitNavigationAction*, gpointer) {
    return nullptr;
  }

  static gboolean main_delete(GtkWidget*, GdkEvent*, gpointer data) {
    auto* desktop = static_cast<Desktop*>(data);
    // TRUE stops GTK from destroying the window. With no veto callback set, the window closes.
    return desktop->options_.veto_close && desktop->options_.veto_close() ? TRUE : FALSE;
  }

  static void main_destroyed(GtkWidget*, gpointer data) {
    auto* desktop = static_cast<Desktop*>(data);
    // The handles are cleared first, so that the callback and anything it calls already find no
    // main window. The sticker goes next, because it must not outlive its owner, and then the main
    // loop is told to end.
    desktop->main_ = {};
    if (desktop->options_.on_main_destroyed) desktop->options_.on_main_destroyed();
    if (desktop->sticker_.window) gtk_widget_destroy(desktop->sticker_.window);
    gtk_main_quit();
  }

  // The window manager frames the sticker anew at every map and takes the client's input shape
  // into its frame only when told of a change; one set before the frame existed would leave the
  // frame taking the clicks. So the shape is set again once the window is mapped in its frame.
  static gboolean sticker_mapped(GtkWidget* window, GdkEvent*, gpointer data) {
    auto* desktop = static_cast<Desktop*>(data);
    if (desktop->sticker_click_through_) apply_input_shape(window, true);
    return FALSE;
  }

  static void sticker_destroyed(GtkWidget*, gpointer data) {
    // Clears the handles so that window() stops returning a destroyed widget and a new sticker can
    // be created later.
    static_cast<Desktop*>(data)->sticker_ = {};
  }

  // A compositor that stops takes the sticker's transparency with it: the window goes at once,
  // before its page is told, so no black box is ever drawn. One that starts lets it come back.
  static void composited_changed(GdkScreen* screen, gpointer data) {
    auto* desktop = static_cast<Desktop*>(data);
    const bool composited = gdk_screen_is_composited(screen);
    if (desktop->sticker_.window) {
      // The widget is hidden directly rather than through hide(), which would also clear
      // sticker_wanted_ and so keep the sticker from coming back with the next compositor.
      if (!composited) {
        gtk_widget_hide(desktop->sticker_.window);
      } else if (desktop->sticker_wanted_) {
        map_sticker(desktop->sticker_.window);
      }
    }
    if (desktop->options_.on_compositing_changed) {
      desktop->options_.on_compositing_changed(composited);
    }
  }

  static gboolean main_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
    auto* desktop = static_cast<Desktop*>(data);
    // The full set of state bits is kept. The is_ queries for the main window and the edge
    // handling read it from here.
    desktop->main_state_ = event->new_window_state;
    if (desktop->options_.on_main_configured) desktop->options_.on_main_configured();
    return FALSE;
  }

  static gboolean main_configure(GtkWidget*, GdkEventConfigure* event, gpointer data) {
    auto* desktop = static_cast<Desktop*>(data);
    // GTK sends this event for moves as well as size changes, so the size is compared with the
    // last one. After 1000 by 680, another event with 1000 by 680 counts as a move and one with
    // 1200 by 680 as a resize.
    const bool resized =
        event->width != desktop->last_width_ || event->height != desktop->last_height_;
    desktop->last_width_ = event->width;
    desktop->last_height_ = event->height;
    if (resized) {
      if (desktop->options_.on_main_configured) desktop->options_.on_main_configured();
    } else if (desktop->options_.on_main_moved) {
      desktop->options_.on_main_moved();
    }
    return FALSE;
  }

  // A new scale factor changes the number of device pixels even when the logical size stays the
  // same, so it is reported like a resize.
  static void main_scale(GObject*, GParamSpec*, gpointer data) {
    auto* desktop = static_cast<Desktop*>(data);
    if (desktop->options_.on_main_configured) desktop->options_.on_main_configured();
  }

  static gboolean main_focus_in(GtkWidget*, GdkEvent*, gpointer data) {
    auto* desktop = static_cast<Desktop*>(data);
    if (desktop->options_.on_focus_in) desktop->options_.on_focus_in();
    return FALSE;
  }

  // Finds which edge or corner a point of the view lies on. Corners are tested before sides, since
  // a corner point meets both conditions. In a view of 1000 by 680, (2, 3) is north-west, (2, 300)
  // is west and (997, 677) is south-east; (500, 300) returns false and leaves edge unset, so
  // callers read it only after true.
  static bool edge_of(GtkWidget* view, double x, double y, GdkWindowEdge& edge) {
    const int w = gtk_widget_get_allocated_width(view);
    const int h = gtk_widget_get_allocated_height(view);
    const bool left = x < kResizeBorder, right = x >= w - kResizeBorder;
    const bool top = y < kResizeBorder, bottom = y >= h - kResizeBorder;
    if (top && left)
      edge = GDK_WINDOW_EDGE_NORTH_WEST;
    else if (top && right)
      edge = GDK_WINDOW_EDGE_NORTH_EAST;
    else if (bottom && left)
      edge = GDK_WINDOW_EDGE_SOUTH_WEST;
    else if (bottom && right)
      edge = GDK_WINDOW_EDGE_SOUTH_EAST;
    else if (top)
      edge = GDK_WINDOW_EDGE_NORTH;
    else if (bottom)
      edge = GDK_WINDOW_EDGE_SOUTH;
    else if (left)
      edge = GDK_WINDOW_EDGE_WEST;
    else if (right)
      edge = GDK_WINDOW_EDGE_EAST;
    else
      return false;
    return true;
  }

  // A frameless window has no borders of its own: the outermost pixels of the page resize it.
  static gboolean button_release(GtkWidget*, GdkEventButton* event, gpointer data) {
    // A button released before the pointer has passed the drag threshold cancels the waiting
    // window move.
    if (event->button == 1) static_cast<Desktop*>(data)->drag_pending_ = false;
    return FALSE;
  }

  static gboolean edge_press(GtkWidget* view, GdkEventButton* event, gpointer data) {
    auto* desktop = static_cast<Desktop*>(data);
    GdkWindowEdge edge;
    // Only a single press of the left button counts, since GTK reports the second press of a
    // double click with another type as well. A maximised or fullscreen window has no edges to
    // pull.
    if (event->button != 1 || event->type != GDK_BUTTON_PRESS ||
        (desktop->main_state_ & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN)) ||
        !edge_of(view, event->x, event->y, edge)) {
      return FALSE;
    }
    gtk_window_begin_resize_drag(GTK_WINDOW(desktop->main_.window), edge, 1,
                                 static_cast<int>(event->x_root), static_cast<int>(event->y_root),
                                 event->time);
    // TRUE keeps the press from the page, which would otherwise take it as a click or as the start
    // of a window drag.
    return TRUE;
  }

  // Does two jobs on each pointer movement: it starts a waiting window move once the pointer has
  // gone far enough, and it shows a resize cursor over the edges.
  static gboolean edge_motion(GtkWidget* view, GdkEventMotion* event, gpointer data) {
    auto* desktop = static_cast<Desktop*>(data);
    if (desktop->drag_pending_) {
      // The button is checked on the event itself, so a release that never reached button_release
      // cannot leave a move waiting.
      if (!(event->state & GDK_BUTTON1_MASK)) {
        desktop->drag_pending_ = false;
      } else if (gtk_drag_check_threshold(view, desktop->drag_x_, desktop->drag_y_,
                                          static_cast<int>(event->x_root),
                                          static_cast<int>(event->y_root))) {
        desktop->drag_pending_ = false;
        // The move starts from the point where the button went down, so the window does not lag
        // behind the pointer. drag_x_ and drag_y_ have to be root coordinates, as they are
        // compared with x_root and y_root and passed on to the window manager.
        gtk_window_begin_move_drag(GTK_WINDOW(desktop->main_.window), 1, desktop->drag_x_,
                                   desktop->drag_y_, event->time);
        return TRUE;
      }
    }
    GdkWindowEdge edge;
    // Indexed by GdkWindowEdge, so the names must keep the order of that enumeration: north-west
    // is 0, west is 3 and south-east is 7.
    static constexpr const char* names[] = {"nw-resize", "n-resize",  "ne-resize", "w-resize",
                                            "e-resize",  "sw-resize", "s-resize",  "se-resize"};
    GdkWindow* target = gtk_widget_get_window(view);
    const bool framed_state =
        desktop->main_state_ & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN);
    if (!framed_state && edge_of(view, event->x, event->y, edge)) {
      GdkCursor* cursor = gdk_cursor_new_from_name(gdk_window_get_display(target), names[edge]);
      gdk_window_set_cursor(target, cursor);
      // The GDK window holds its own reference to the cursor. The cursor is null when the theme
      // has none of that name.
      if (cursor) g_object_unref(cursor);
      desktop->cursor_on_edge_ = true;
    } else if (desktop->cursor_on_edge_) {
      // The cursor is reset once, on leaving the edge. Resetting it on every movement would keep
      // overriding the cursors that the page asks for.
      gdk_window_set_cursor(target, nullptr);
      desktop->cursor_on_edge_ = false;
    }
    return FALSE;
  }

  // An automation session that ends closes the web view: the program ends with it.
  static void view_close(WebKitWebView*, gpointer data) {
    auto* desktop = static_cast<Desktop*>(data);
    if (desktop->main_.window) gtk_widget_destroy(desktop->main_.window);
  }

  // Only a sticker page that really loaded counts: a missing page must not show an error page in
  // the corner.
  static void sticker_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    auto* desktop = static_cast<Desktop*>(data);
    // WebKit reports a load as finished even after it has failed, so the failure is remembered
    // between the two signals and forgotten when a new load starts.
    if (event == WEBKIT_LOAD_STARTED) desktop->sticker_load_failed_ = false;
    if (event == WEBKIT_LOAD_FINISHED && !desktop->sticker_load_failed_ &&
        desktop->options_.on_sticker_loaded) {
      desktop->options_.on_sticker_loaded();
    }
  }

  static gboolean sticker_load_failed(WebKitWebView*, WebKitLoadEvent, gchar*, GError*,
                                      gpointer data) {
    static_cast<Desktop*>(data)->sticker_load_failed_ = true;
    // TRUE suppresses WebKit's own error page.
    return TRUE;
  }

  static void main_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    // A new document has none of the old one's listeners.
    if (event == WEBKIT_LOAD_COMMITTED) static_cast<Desktop*>(data)->listeners_.clear();
  }
};

// Sets up the web context that both windows share: its storage under data_dir, the app scheme and,
// if asked for, automation. The scheme handler and the signals keep a plain pointer to this
// object, so it must stay at its address and outlive them.
Desktop::Desktop(DesktopOptions options) : options_(std::move(options)) {
  const std::string data = options_.data_dir;
  WebKitWebsiteDataManager* manager =
      webkit_website_data_manager_new("base-data-directory", (data + "/data").c_str(),
                                      "base-cache-directory", (data + "/cache").c_str(), nullptr);
  context_ = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
  const std::string scheme(config::kScheme);
  // Without these two registrations WebKit would not treat the app's pages as a secure origin, nor
  // allow cross-origin requests to the scheme.
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  webkit_web_context_register_uri_scheme(context_, scheme.c_str(), DesktopSignals::serve_scheme,
                                         this, nullptr);
  if (options_.automation) {
    webkit_web_context_set_automation_allowed(context_, TRUE);
    g_signal_connect(context_, "automation-started", G_CALLBACK(DesktopSignals::automation_started),
                     this);
  }
}

Desktop::~Desktop() {
  // The screen belongs to GDK and lives on, so its handler has to be removed or it would later
  // call into a destroyed Desktop.
  if (screen_) g_signal_handlers_disconnect_by_data(screen_, this);
  if (sticker_.window) gtk_widget_destroy(sticker_.window);
  if (main_.window) {
    // Disconnected before the window is destroyed, so that main_destroyed does not run the
    // callbacks or quit the main loop during destruction. The sticker keeps its handler, which
    // only clears its handles.
    g_signal_handlers_disconnect_by_data(main_.window, this);
    gtk_widget_destroy(main_.window);
  }
  if (context_) g_object_unref(context_);
}

// Builds the main window and starts loading its page without showing it. When the bridge cannot be
// registered it fails with a text in error, before any view or window has been created.
bool Desktop::create_main_window(std::string& error) {
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  const std::string bridge(kBridgeScript);
  // The script goes into the top frame only and runs before the page's own scripts, which can
  // therefore rely on the host object from their first line.
  WebKitUserScript* script =
      webkit_user_script_new(bridge.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  // Connected before the handler is registered, so that no message can arrive with nobody
  // listening. The part after the two colons must equal kBridgeHandlerName.
  g_signal_connect(content, "script-message-with-reply-received::tolvaric",
                   G_CALLBACK(DesktopSignals::page_message), this);
  if (!webkit_user_content_manager_register_script_message_handler_with_reply(
          content, std::string(kBridgeHandlerName).c_str(), nullptr)) {
    g_object_unref(content);
    error = "the page bridge could not be registered";
    return false;
  }

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);

  // Built with g_object_new because the context, the content manager and the automation flag can
  // only be given at construction. The view keeps its own references, so the local ones are
  // dropped right after.
  auto* view = WEBKIT_WEB_VIEW(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager", content, "settings",
      settings, "is-controlled-by-automation", options_.automation ? TRUE : FALSE, nullptr));
  g_object_unref(content);
  g_object_unref(settings);
  const GdkRGBA background = background_colour();
  // Painted until the page draws itself, so the window does not flash white.
  webkit_web_view_set_background_color(view, &background);

  set_default_window_icon(options_.assets);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), std::string(config::kProductName).c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), config::kMainWidth, config::kMainHeight);
  GdkGeometry geometry{};
  geometry.min_width = config::kMainMinWidth;
  geometry.min_height = config::kMainMinHeight;
  gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &geometry, GDK_HINT_MIN_SIZE);
  gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
  gtk_window_set_resizable(GTK_WINDOW(window), TRUE);
  GtkCssProvider* css = gtk_css_provider_new();
  // The same colour as in background_colour(), written as text: 10, 12 and 15 are 0a, 0c and 0f. A
  // change to the configuration has to be repeated here.
  gtk_css_provider_load_from_data(css, "window { background-color: #0a0c0f; }", -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(window), GTK_STYLE_PROVIDER(css),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  // A file dropped on the window must never turn into a navigation.
  gtk_drag_dest_unset(GTK_WIDGET(view));
  // The edge handlers depend on these events being delivered to the view.
  gtk_widget_add_events(GTK_WIDGET(view),
                        GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK);

  g_signal_connect(view, "decide-policy", G_CALLBACK(DesktopSignals::decide_policy), this);
  g_signal_connect(view, "create", G_CALLBACK(DesktopSignals::create_window), this);
  g_signal_connect(view, "load-changed", G_CALLBACK(DesktopSignals::main_load_changed), this);
  g_signal_connect(view, "close", G_CALLBACK(DesktopSignals::view_close), this);
  g_signal_connect(view, "button-press-event", G_CALLBACK(DesktopSignals::edge_press), this);
  g_signal_connect(view, "motion-notify-event", G_CALLBACK(DesktopSignals::edge_motion), this);
  g_signal_connect(view, "button-release-event", G_CALLBACK(DesktopSignals::button_release), this);
  g_signal_connect(window, "delete-event", G_CALLBACK(DesktopSignals::main_delete), this);
  g_signal_connect(window, "destroy", G_CALLBACK(DesktopSignals::main_destroyed), this);
  g_signal_connect(window, "window-state-event", G_CALLBACK(DesktopSignals::main_state), this);
  g_signal_connect(window, "configure-event", G_CALLBACK(DesktopSignals::main_configure), this);
  g_signal_connect(window, "notify::scale-factor", G_CALLBACK(DesktopSignals::main_scale), this);
  g_signal_connect(window, "focus-in-event", G_CALLBACK(DesktopSignals::main_focus_in), this);

  // The handles are stored before the load starts, because the handlers that run during it look
  // for the view in main_.
  main_ = {window, view};
  gtk_widget_show(GTK_WIDGET(view));
  // Realising creates the underlying window without mapping it, so the page loads unseen until
  // show() is called for the main label. request_close also needs that underlying window.
  gtk_widget_realize(window);
  webkit_web_view_load_uri(view, std::string(config::kMainPage).c_str());
  return true;
}

bool Desktop::create_sticker_window(std::string& error) {
  if (!main_.window) {
    error = "the main window does not exist";
    return false;
  }
  // A window the window manager keeps with its owner: transient for the main window and of the
  // utility kind, so it stacks just above it and under every other program's window, lives on its
  // desktop and is minimised with it. An override-redirect popup would float over every window on
  // every desktop.
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), std::string(config::kProductName).c_str());
  gtk_window_set_type_hint(GTK_WINDOW(window), GDK_WINDOW_TYPE_HINT_UTILITY);
  gtk_window_set_transient_for(GTK_WINDOW(window), GTK_WINDOW(main_.window));
  gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
  gtk_window_set_deletable(GTK_WINDOW(window), FALSE);
  gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
  gtk_window_set_accept_focus(GTK_WINDOW(window), FALSE);
  gtk_window_set_focus_on_map(GTK_WINDOW(window), FALSE);
  gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window), TRUE);
  gtk_window_set_skip_pager_hint(GTK_WINDOW(window), TRUE);
  gtk_widget_set_can_focus(window, FALSE);
  // Keeps GTK from painting the theme's background, which would cover the transparency.
  gtk_widget_set_app_paintable(window, TRUE);
  GdkScreen* screen = gtk_widget_get_screen(window);
  // The visual stays whether or not a compositor runs now: one may start later.
  if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen)) {
    // The visual has to be chosen before the window is realised further down, since it cannot
    // change afterwards.
    gtk_widget_set_visual(window, visual);
  }
  // A sticker may be created again after it was destroyed, while the screen stays the same. The
  // handler is connected only the first time, so that a change is not reported twice.
  if (!screen_) {
    screen_ = screen;
    g_signal_connect(screen, "composited-changed", G_CALLBACK(DesktopSignals::composited_changed),
                     this);
  }
  // A window that cannot be resized ignores its default size.
  gtk_widget_set_size_request(window, 500, 200);

  // Its own content manager with no message handler: the sticker's page can call nothing.
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_,
                                            "user-content-manager", content, nullptr));
  g_object_unref(content);
  // Alpha 0 lets the desktop show through wherever the page paints nothing.
  const GdkRGBA clear{0, 0, 0, 0};
  webkit_web_view_set_background_color(view, &clear);
  gtk_widget_set_can_focus(GTK_WIDGET(view), FALSE);
  gtk_drag_dest_unset(GTK_WIDGET(view));
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  g_signal_connect(view, "decide-policy", G_CALLBACK(DesktopSignals::decide_policy), this);
  g_signal_connect(view, "create", G_CALLBACK(DesktopSignals::create_window), this);
  g_signal_connect(view, "load-changed", G_CALLBACK(DesktopSignals::sticker_load_changed), this);
  g_signal_connect(view, "load-failed", G_CALLBACK(DesktopSignals::sticker_load_failed), this);
  g_signal_connect(window, "destroy", G_CALLBACK(DesktopSignals::sticker_destroyed), this);
  g_signal_connect(window, "map-event", G_CALLBACK(DesktopSignals::sticker_mapped), this);
  gtk_widget_show(GTK_WIDGET(view));
  gtk_widget_realize(window);
  sticker_ = {window, view};
  webkit_web_view_load_uri(view, std::string(config::kStickerPage).c_str());
  return true;
}

void Desktop::show(std::string_view label) {
  WindowHandle* handle = window(label);
  if (!handle) return;
  if (label == kStickerLabel) {
    // The wish is recorded even when no compositor runs. The sticker then stays hidden, and
    // composited_changed maps it once a compositor starts.
    sticker_wanted_ = true;
    if (composited()) map_sticker(handle->window);
    return;
  }
  gtk_widget_show(handle->window);
}

void Desktop::hide(std::string_view label) {
  WindowHandle* handle = window(label);
  if (!handle) return;
  // Withdraws the wish, so that a compositor starting later does not bring the sticker back.
  if (label == kStickerLabel) sticker_wanted_ = false;
  gtk_widget_hide(handle->window);
}

void Desktop::set_click_through(std::string_view label, bool through) {
  WindowHandle* handle = window(label);
  if (!handle) return;
  // Remembered because sticker_mapped has to set the shape again after each map.
  if (label == kStickerLabel) sticker_click_through_ = through;
  apply_input_shape(handle->window, through);
}

bool Desktop::composited() const {
  // screen_ is null until the first sticker has been created, so the default screen answers until
  // then. With no screen at all the result is false.
  GdkScreen* screen = screen_ ? screen_ : gdk_screen_get_default();
  return screen && gdk_screen_is_composited(screen);
}

// Finds the handles for a label, or null for an unknown label or a window that does not exist. The
// pointer refers to a member whose contents are cleared when the window is destroyed, so look it
// up anew after anything that may close a window.
WindowHandle* Desktop::window(std::string_view label) {
  if (label == kMainLabel && main_.window) return &main_;
  if (label == kStickerLabel && sticker_.window) return &sticker_;
  return nullptr;
}

bool Desktop::is_visible(std::string_view label) {
  WindowHandle* handle = window(label);
  // This is GTK's own visible flag, which stays set while a window is minimised.
  return handle && gtk_widget_get_visible(handle->window);
}

// Only the main window's state is tracked, so this and the next two queries answer false for the
// sticker.
bool Desktop::is_minimized(std::string_view label) {
  return label == kMainLabel && main_.window && (main_state_ & GDK_WINDOW_STATE_ICONIFIED);
}

bool Desktop::is_maximized(std::string_view label) {
  return label == kMainLabel && main_.window && (main_state_ & GDK_WINDOW_STATE_MAXIMIZED);
}

bool Desktop::is_fullscreen(std::string_view label) {
  return label == kMainLabel && main_.window && (main_state_ & GDK_WINDOW_STATE_FULLSCREEN);
}

void Desktop::request_close(std::string_view label) {
  WindowHandle* handle = window(label);
  if (!handle) return;
  if (label == kMainLabel) {
    // The same road as the system's close button, so the close guard decides.
    GdkEvent* event = gdk_event_new(GDK_DELETE);
    // The event owns a reference to its window, and gdk_event_free drops it, so one is taken here.
    event->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(handle->window)));
    event->any.send_event = TRUE;
    gtk_main_do_event(event);
    gdk_event_free(event);
  } else {
    gtk_widget_destroy(handle->window);
  }
}

// Closes the window without a delete event, so veto_close is not asked.
void Desktop::destroy(std::string_view label) {
  if (WindowHandle* handle = window(label)) gtk_widget_destroy(handle->window);
}

// Sends an event to the main page, but only when the page has registered a listener for it. The
// event name is quoted here, while payload_json is pasted in as it stands and must already be
// valid JSON. The event ready with an empty payload becomes the call __deliver("ready",null).
void Desktop::emit_to_main(std::string_view event, std::string_view payload_json) {
  if (!main_.view) return;
  auto it = listeners_.find(event);
  if (it == listeners_.end() || it->second.empty()) return;
  const std::string script = "window.__TOLVARIC_HOST__&&window.__TOLVARIC_HOST__.__deliver(" +
                             json_text(event) + "," +
                             std::string(payload_json.empty() ? "null" : payload_json) + ");";
  webkit_web_view_evaluate_javascript(main_.view, script.c_str(), -1, nullptr, nullptr, nullptr,
                                      nullptr, nullptr);
}

void Desktop::run_script(std::string_view label, std::string_view script) {
  WindowHandle* handle = window(label);
  if (!handle) return;
  // The copy supplies the terminating null that the length of -1 relies on.
  const std::string text(script);
  webkit_web_view_evaluate_javascript(handle->view, text.c_str(), -1, nullptr, nullptr, nullptr,
                                      nullptr, nullptr);
}

void Desktop::reply_to_page(WebKitScriptMessageReply* reply, JSCContext* context,
                            const PageReply& answer) {
  // A refusal rejects the page's promise with the text as its error message. Any other answer
  // resolves it with a string that the bridge parses, so that text must be JSON.
  if (answer.refused) {
    webkit_script_message_reply_return_error_message(reply, answer.text.c_str());
  } else {
    JSCValue* value = jsc_value_new_string(context, answer.text.c_str());
    webkit_script_message_reply_return_value(reply, value);
    g_object_unref(value);
  }
}

// Checks a message from the page, asks decide_call whether the command may run and passes it to
// the host service or to on_command. Each path ends in one reply, as the page's promise stays
// pending until then.
void Desktop::handle_page_message(JSCValue* value, WebKitScriptMessageReply* reply) {
  JSCContext* context = jsc_value_get_context(value);
  const char* uri = main_.view ? webkit_web_view_get_uri(main_.view) : nullptr;
  const bool from_main_page = uri && is_own_page(uri);
  // Starts as null, so a message that is not a string or does not parse fails the object test
  // below and is refused as invalid.
  json message;
  if (jsc_value_is_string(value)) {
    char* text = jsc_value_to_string(value);
    // Copying or writing out a value recurses once per level: a message nested past the args'
    // limit is refused before any of it is built. The message is one level above its args.
    auto read = parse_json_within_depth(text, MAX_ARGS_DEPTH + 1);
    g_free(text);
    if (!read && read.error().tooDeep) {
      reply_to_page(reply, context, {true, std::string(ARGS_TOO_DEEP)});
      return;
    }
    if (read) message = *read;
  }
  if (!message.is_object() || !message.contains("command") || !message["command"].is_string()) {
    reply_to_page(reply, context, {true, "invalid message"});
    return;
  }
  const std::string command = message["command"].get<std::string>();
  json args = message.value("args", json::object());
  // A missing args and an explicit null both become an empty object, so the command handlers see
  // one form.
  if (args.is_null()) args = json::object();
  const CallDecision decision = decide_call(command, from_main_page);
  if (decision.kind == CallKind::kRefused) {
    reply_to_page(reply, context, {true, decision.refusal});
    return;
  }
  // The reply may come from any thread and after this handler returned.
  webkit_script_message_reply_ref(reply);
  g_object_ref(context);
  // The answer has to be called exactly once: its delivery drops the two references taken above,
  // so a second call would release them twice and no call would leak them. It also holds a pointer
  // to this Desktop, which must still exist when the answer arrives.
  PageReplyFn answer = [this, reply, context](PageReply page_reply) {
    auto deliver = [this, reply, context, page_reply = std::move(page_reply)]() mutable {
      reply_to_page(reply, context, page_reply);
      webkit_script_message_reply_unref(reply);
      g_object_unref(context);
    };
    // GTK and WebKit objects may be used only on the UI thread, so an answer from another thread
    // is queued there.
    if (on_ui_thread()) {
      deliver();
    } else {
      post_to_ui(std::move(deliver));
    }
  };
  const std::string args_text = args.dump(-1, ' ', false, json::error_handler_t::replace);
  if (decision.kind == CallKind::kHostService) {
    handle_host_service(command, args_text, std::move(answer));
  } else if (options_.on_command) {
    options_.on_command(command, args_text, std::move(answer));
  } else {
    // Goes through answer rather than straight to reply_to_page, so that the references taken
    // above are released here too.
    answer({true, "Command " + command + " not found"});
  }
}

}  // namespace tolvaric::platform
