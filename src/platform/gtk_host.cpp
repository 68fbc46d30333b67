/*
 * Gives the command layer access to the windows from whatever thread it calls on, while GTK itself
 * is touched only on the interface thread. Calls that change a window go through window_operation,
 * which checks the label and then runs or posts a callback; calls that read a value go through
 * window_query, which posts one and blocks for the answer. Both check closed_ first, so after
 * close() they fail without posting. Starting programs, the file manager call, the clocks and the
 * sleep run on the calling thread and need no loop.
 */
#include "platform/gtk_host.h"

#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include <gdk/gdkx.h>

#include "platform/desktop.h"
#include "platform/ui_thread.h"

namespace tolvaric::platform {

namespace {

// Longest wait of a worker thread for the loop. Operations started on a worker can wait this long
// too, because their label check is itself a query.
constexpr auto kQueryTimeout = std::chrono::seconds(10);

std::string unknown_window(std::string_view label) {
  return "window not found: " + std::string(label);
}

// Reported in three cases: closed_ is set, a post is refused, or a query gets no answer in time.
const std::string kLoopGone = "the event loop is not running";

// Both GLib strings belong to this function, so the text is copied into `path` before they are
// freed.
std::optional<std::string> folder_of(GtkFileChooser* chooser) {
  if (char* filename = gtk_file_chooser_get_filename(chooser)) {
    // Parts of the path that are not valid UTF-8 become U+FFFD.
    char* display = g_filename_display_name(filename);
    std::string path = display;
    g_free(display);
    g_free(filename);
    return path;
  }
  // A choice given as a URL that names no local path (another host's share, a remote place).
  return std::nullopt;
}

// Carries the callback through the single pointer a GTK signal offers. pick_folder allocates it
// and picker_response deletes it.
struct PickerCall {
  std::function<void(std::optional<std::string>)> done;
};

// Ends one picker: any response other than accept reports nullopt. The folder is read while the
// dialog is still alive; the last line drops the reference that pick_folder got when it created
// the dialog.
void picker_response(GtkNativeDialog* dialog, int response, gpointer data) {
  auto* call = static_cast<PickerCall*>(data);
  std::optional<std::string> chosen;
  if (response == GTK_RESPONSE_ACCEPT) chosen = folder_of(GTK_FILE_CHOOSER(dialog));
  call->done(std::move(chosen));
  delete call;
  g_object_unref(dialog);
}

}  // namespace

// Only raises the flag. It is atomic because the other methods may read it from worker threads.
void GtkHost::close() {
  closed_ = true;
}

// Success means the operation ran or was queued, not that the window has already changed. A window
// can disappear between the label check and a queued run, so operations must look it up again by
// name and accept finding none.
HostStatus GtkHost::window_operation(std::string_view label,
                                     std::function<void(Desktop&)> operation, bool always_post) {
  // Tested before has_window, which also answers false once closed; the other order would report a
  // missing window instead of an ended loop.
  if (closed_) return std::unexpected(kLoopGone);
  if (!has_window(label)) return std::unexpected(unknown_window(label));
  if (on_ui_thread() && !always_post) {
    operation(desktop_);
    return {};
  }
  if (!post_to_ui([this, operation = std::move(operation)] { operation(desktop_); })) {
    return std::unexpected(kLoopGone);
  }
  return {};
}

// Answers in place on the interface thread, since waiting there would block the very loop that has
// to run the task. From another thread it posts the query and waits. The label is checked on the
// interface thread directly before `query` runs, so a query may use the window without a null
// check.
template <typename T>
HostValue<T> GtkHost::window_query(std::string_view label, std::function<T(Desktop&)> query) {
  if (closed_) return std::unexpected(kLoopGone);
  if (on_ui_thread()) {
    if (!desktop_.window(label)) return std::unexpected(unknown_window(label));
    return query(desktop_);
  }
  // Shared with the posted task, because the caller may give up after the timeout while the task
  // is still queued; the late answer then goes to a promise that still exists.
  auto answer = std::make_shared<std::promise<HostValue<T>>>();
  std::future<HostValue<T>> future = answer->get_future();
  // The view's characters belong to the caller, who may be gone by the time the task runs.
  const std::string name(label);
  if (!post_to_ui([this, answer, name, query = std::move(query)] {
        if (!desktop_.window(name)) {
          answer->set_value(std::unexpected(unknown_window(name)));
        } else {
          answer->set_value(query(desktop_));
        }
      })) {
    return std::unexpected(kLoopGone);
  }
  if (future.wait_for(kQueryTimeout) != std::future_status::ready) {
    return std::unexpected(kLoopGone);
  }
  return future.get();
}

bool GtkHost::has_window(std::string_view label) {
  if (closed_) return false;
  if (on_ui_thread()) return desktop_.window(label) != nullptr;
  // The query body can simply return true: window_query has already turned an unknown label into
  // an error. Every error, a timeout included, becomes false below.
  auto found = window_query<bool>(label, [](Desktop&) { return true; });
  return found.value_or(false);
}

HostStatus GtkHost::show_window(std::string_view label) {
  // Copied because the lambda may run after the caller's label is gone. The other window methods
  // do the same.
  const std::string name(label);
  return window_operation(label, [name](Desktop& d) { d.show(name); });
}

HostStatus GtkHost::hide_window(std::string_view label) {
  const std::string name(label);
  return window_operation(label, [name](Desktop& d) { d.hide(name); });
}

HostStatus GtkHost::focus_window(std::string_view label) {
  const std::string name(label);
  return window_operation(label, [name](Desktop& d) {
    WindowHandle* w = d.window(name);
    if (!w) return;
    // Null until the widget is realized; the time then falls back to GDK_CURRENT_TIME.
    GdkWindow* native = gtk_widget_get_window(w->window);
    // The X server's time lets the window manager accept the request as a fresh one.
    const guint32 time =
        native && GDK_IS_X11_WINDOW(native) ? gdk_x11_get_server_time(native) : GDK_CURRENT_TIME;
    gtk_window_present_with_time(GTK_WINDOW(w->window), time);
  });
}

HostStatus GtkHost::unminimize_window(std::string_view label) {
  const std::string name(label);
  return window_operation(label, [name](Desktop& d) {
    if (WindowHandle* w = d.window(name)) gtk_window_deiconify(GTK_WINDOW(w->window));
  });
}

HostStatus GtkHost::minimize_window(std::string_view label) {
  const std::string name(label);
  return window_operation(label, [name](Desktop& d) {
    if (WindowHandle* w = d.window(name)) gtk_window_iconify(GTK_WINDOW(w->window));
  });
}

HostStatus GtkHost::maximize_window(std::string_view label) {
  const std::string name(label);
  return window_operation(label, [name](Desktop& d) {
    if (WindowHandle* w = d.window(name)) gtk_window_maximize(GTK_WINDOW(w->window));
  });
}

HostStatus GtkHost::unmaximize_window(std::string_view label) {
  const std::string name(label);
  return window_operation(label, [name](Desktop& d) {
    if (WindowHandle* w = d.window(name)) gtk_window_unmaximize(GTK_WINDOW(w->window));
  });
}

HostStatus GtkHost::close_window(std::string_view label) {
  const std::string name(label);
  // Always a message to the loop, so the close request never runs inside the caller.
  return window_operation(
      label, [name](Desktop& d) { d.request_close(name); }, true);
}

HostStatus GtkHost::destroy_window(std::string_view label) {
  const std::string name(label);
  return window_operation(label, [name](Desktop& d) { d.destroy(name); });
}

HostValue<bool> GtkHost::is_window_visible(std::string_view label) {
  const std::string name(label);
  return window_query<bool>(label, [name](Desktop& d) { return d.is_visible(name); });
}

HostValue<bool> GtkHost::is_window_minimized(std::string_view label) {
  const std::string name(label);
  return window_query<bool>(label, [name](Desktop& d) { return d.is_minimized(name); });
}

HostValue<bool> GtkHost::is_window_maximized(std::string_view label) {
  const std::string name(label);
  return window_query<bool>(label, [name](Desktop& d) { return d.is_maximized(name); });
}

HostValue<bool> GtkHost::is_window_fullscreen(std::string_view label) {
  const std::string name(label);
  return window_query<bool>(label, [name](Desktop& d) { return d.is_fullscreen(name); });
}

HostValue<double> GtkHost::window_scale_factor(std::string_view label) {
  const std::string name(label);
  return window_query<double>(label, [name](Desktop& d) {
    // No null check is needed: window_query found this window just before, on the same thread.
    return static_cast<double>(gtk_widget_get_scale_factor(d.window(name)->window));
  });
}

HostValue<WindowPosition> GtkHost::window_outer_position(std::string_view label) {
  const std::string name(label);
  return window_query<WindowPosition>(label, [name](Desktop& d) {
    GtkWidget* widget = d.window(name)->window;
    WindowPosition position;
    // The configure event's position is relative to the frame under a window manager; the
    // origin is where the window's own pixels start on the screen.
    if (GdkWindow* native = gtk_widget_get_window(widget)) {
      gdk_window_get_origin(native, &position.x, &position.y);
    }
    // GDK reports logical pixels, while the result is in device pixels: an origin of (100, 50) at
    // scale 2 is returned as (200, 100).
    const int scale = gtk_widget_get_scale_factor(widget);
    position.x *= scale;
    position.y *= scale;
    return position;
  });
}

HostStatus GtkHost::move_window(std::string_view label, WindowPosition position) {
  const std::string name(label);
  return window_operation(label, [name, position](Desktop& d) {
    WindowHandle* w = d.window(name);
    if (!w) return;
    // Callers give device pixels and GTK wants logical ones, so this divides where
    // window_outer_position multiplies. The division drops the remainder: x = 201 at scale 2 moves
    // to 100. The lower bound of 1 rules out dividing by zero.
    const int scale = std::max(1, gtk_widget_get_scale_factor(w->window));
    gtk_window_move(GTK_WINDOW(w->window), position.x / scale, position.y / scale);
  });
}

HostStatus GtkHost::set_window_zoom(std::string_view label, double zoom) {
  const std::string name(label);
  return window_operation(label, [name, zoom](Desktop& d) {
    if (WindowHandle* w = d.window(name)) webkit_web_view_set_zoom_level(w->view, zoom);
  });
}

HostStatus GtkHost::set_ignore_cursor_events(std::string_view label, bool ignore) {
  const std::string name(label);
  return window_operation(label, [name, ignore](Desktop& d) { d.set_click_through(name, ignore); });
}

HostStatus GtkHost::emit_to_all(std::string_view event, std::string_view payload_json) {
  // Only the main page has the bridge: the sticker's page never listens.
  return emit_to_window(kMainLabel, event, payload_json);
}

HostStatus GtkHost::emit_to_window(std::string_view label, std::string_view event,
                                   std::string_view payload_json) {
  if (closed_) return std::unexpected(kLoopGone);
  // Other labels count as success with nothing sent, even when no such window exists.
  if (label != kMainLabel) return {};
  std::string name(event), payload(payload_json);
  // Owns copies of both texts, since it may run after the caller's views have expired.
  auto deliver = [this, name, payload] { desktop_.emit_to_main(name, payload); };
  if (on_ui_thread()) {
    deliver();
    return {};
  }
  if (!post_to_ui(std::move(deliver))) return std::unexpected(kLoopGone);
  return {};
}

// Hands the task over even when called on the interface thread, unlike window_operation, which
// would run it in place. A closed host does not post at all.
HostStatus GtkHost::post_to_interface_thread(std::function<void()> task) {
  if (closed_ || !post_to_ui(std::move(task))) return std::unexpected(kLoopGone);
  return {};
}

bool GtkHost::on_interface_thread() {
  return on_ui_thread();
}

// Returns without waiting for the user. `done` gets its answer from picker_response, or nullopt at
// once when the host is closed or the post is refused.
void GtkHost::pick_folder(FolderPickerRequest request,
                          std::function<void(std::optional<std::string>)> done) {
  // `done` is copied here, not moved, because the failure paths below still call it. The lambda is
  // mutable so that it can move its own copy into the PickerCall.
  auto open = [this, request = std::move(request), done]() mutable {
    // Looked up when the dialog opens, on the interface thread. An empty label or a window that
    // has gone gives a dialog without a parent.
    WindowHandle* owner =
        request.owner_label.empty() ? nullptr : desktop_.window(request.owner_label);
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
        request.title.c_str(), owner ? GTK_WINDOW(owner->window) : nullptr,
        GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, nullptr, nullptr);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    gtk_file_chooser_set_create_folders(GTK_FILE_CHOOSER(dialog),
                                        request.may_create_folders ? TRUE : FALSE);
    // Lets the user choose places that are not local files; one with no local path comes back from
    // folder_of as nullopt.
    gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(dialog), FALSE);
    g_signal_connect(dialog, "response", G_CALLBACK(picker_response),
                     new PickerCall{std::move(done)});
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
  };
  if (closed_) return done(std::nullopt);
  if (on_ui_thread()) return open();
  if (!post_to_ui(std::move(open))) done(std::nullopt);
}

// Success means the program was started; its exit status is not reported. The child inherits this
// process's working directory and environment.
HostStatus GtkHost::start_program(const std::string& program,
                                  const std::vector<std::string>& arguments) {
  // The pointers borrow from `program` and `arguments`, which outlive the call. GLib finds the end
  // of the list by the null pointer pushed last.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments)
    argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  GError* error = nullptr;
  // A bare name such as "xdg-open" is looked up in PATH, while one with a slash is used as a path.
  // The child reads from /dev/null, so it cannot take input from this program's terminal.
  const auto flags =
      GSpawnFlags((program.find('/') == std::string::npos ? G_SPAWN_SEARCH_PATH : 0) |
                  G_SPAWN_STDIN_FROM_DEV_NULL);
  if (!g_spawn_async(nullptr, argv.data(), nullptr, flags, nullptr, nullptr, nullptr, &error)) {
    std::string text = error ? error->message : "the program could not be started";
    if (error) g_error_free(error);
    return std::unexpected(text);
  }
  return {};
}

// Blocks the calling thread until the file manager answers, up to 5000 ms once the bus is
// connected.
HostStatus GtkHost::file_manager_show_items(const std::vector<std::string>& file_uris) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    std::string text = error ? error->message : "no session bus";
    if (error) g_error_free(error);
    return std::unexpected(text);
  }
  GVariantBuilder uris;
  g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
  for (const std::string& uri : file_uris)
    g_variant_builder_add(&uris, "s", uri.c_str());
  // g_variant_new consumes the builder, and the call takes over the floating parameters, so
  // neither is freed here. The format is an array of strings followed by one string, the startup
  // id, left empty.
  GVariant* result = g_dbus_connection_call_sync(
      bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
      "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(ass)", &uris, ""), nullptr,
      G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
  g_object_unref(bus);
  if (!result) {
    std::string text = error ? error->message : "no file manager answered";
    if (error) g_error_free(error);
    return std::unexpected(text);
  }
  g_variant_unref(result);
  return {};
}

std::chrono::steady_clock::time_point GtkHost::monotonic_now() {
  return std::chrono::steady_clock::now();
}

std::chrono::system_clock::time_point GtkHost::utc_now() {
  return std::chrono::system_clock::now();
}

// Returns true when the whole duration passed and false when a stop was requested, at once if that
// happened before the call.
bool GtkHost::sleep_for(std::chrono::nanoseconds duration, std::stop_token stop) {
  std::mutex mutex;
  std::condition_variable_any woken;
  std::unique_lock lock(mutex);
  // Nothing notifies this local condition variable, so only the stop token or the timeout ends the
  // wait. The predicate stays false to make a spurious wakeup resume waiting.
  woken.wait_for(lock, stop, duration, [] { return false; });
  return !stop.stop_requested();
}

}  // namespace tolvaric::platform
