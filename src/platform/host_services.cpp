// The few host services the main page may call besides the program's commands: event
// subscriptions, the message dialog, desktop notifications, the link opener and window dragging.
#include <nlohmann/json.hpp>

#include "platform/app_config.h"
#include "platform/desktop.h"
#include "platform/page_permissions.h"

namespace tolvaric::platform {

using nlohmann::json;

namespace {

// Keeps what the reply needs after handle_host_service has returned. It lives on the heap until
// dialog_response deletes it.
struct DialogAnswer {
  std::string ok_label;
  std::string cancel_label;
  PageReplyFn reply;
};

// The page learns the choice from the button's own label, sent as a JSON string: with the labels
// "Delete" and "Keep", OK answers "Delete" in quotes.
void dialog_response(GtkDialog* dialog, int response, gpointer data) {
  auto* answer = static_cast<DialogAnswer*>(data);
  const std::string& label = response == GTK_RESPONSE_OK ? answer->ok_label : answer->cancel_label;
  answer->reply({false, json(label).dump()});
  delete answer;
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

// Unknown kinds fall back to a warning, which is also the kind used when the page names none.
GtkMessageType message_type(const std::string& kind) {
  if (kind == "error") return GTK_MESSAGE_ERROR;
  if (kind == "info") return GTK_MESSAGE_INFO;
  return GTK_MESSAGE_WARNING;
}

// The desktop's notification service over D-Bus; nothing to wait for, and no session bus simply
// means no notification.
void send_notification(const std::string& title, const std::string& body) {
  GVariantBuilder actions;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  // Id 0 asks for a new notification instead of replacing one, the empty string means no icon, and
  // -1 leaves the display time to the desktop. g_variant_new consumes both builders, which stay
  // empty: no actions, no hints.
  GVariant* parameters = g_variant_new("(susssasa{sv}i)", std::string(config::kProductName).c_str(),
                                       0u, "", title.c_str(), body.c_str(), &actions, &hints, -1);
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) {
    // The parameters still have a floating reference that no call has taken; sinking it and then
    // dropping it frees them.
    g_variant_unref(g_variant_ref_sink(parameters));
    return;
  }
  // Without a callback the result is discarded, so a refused or failed notification goes
  // unnoticed. The call takes over `parameters`.
  g_dbus_connection_call(bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                         "org.freedesktop.Notifications", "Notify", parameters, nullptr,
                         G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr, nullptr);
  g_object_unref(bus);
}

// Gives screen coordinates, or (0, 0) when the display has no pointer.
void pointer_position(GtkWidget* window, int& x, int& y) {
  GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(window));
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  x = y = 0;
  if (pointer) gdk_device_get_position(pointer, nullptr, &x, &y);
}

}  // namespace

// Picks the service by its exact name and answers through `reply`, once on each path. The flag in
// the reply marks a failure, whose text is plain; a success carries JSON text, "null" when there
// is nothing to return. The message dialog is the one service that answers later, from
// dialog_response.
void Desktop::handle_host_service(const std::string& command, const std::string& args_json,
                                  PageReplyFn reply) {
  // Exceptions are off, so malformed text gives a discarded value. That is not an object: text_arg
  // then finds nothing and contains() is false, and each service treats its arguments as missing.
  const json args = json::parse(args_json, nullptr, false);
  auto text_arg = [&args](const char* key) -> std::optional<std::string> {
    if (!args.is_object() || !args.contains(key) || !args[key].is_string()) return std::nullopt;
    return args[key].get<std::string>();
  };
  if (command == "plugin:event|listen") {
    const auto event = text_arg("event");
    if (!event) return reply({true, "invalid args `event` for command `listen`"});
    // One counter serves all event names, so an id is not handed out again for another event.
    const long long id = next_listener_id_++;
    listeners_[*event].insert(id);
    return reply({false, std::to_string(id)});
  }
  if (command == "plugin:event|unlisten") {
    const auto event = text_arg("event");
    if (!event || !args.contains("eventId") || !args["eventId"].is_number_integer()) {
      return reply({true, "invalid args for command `unlisten`"});
    }
    // find() avoids creating an empty entry for an unknown event. Removing an id that is not there
    // still succeeds, so a repeated unlisten does no harm.
    if (auto it = listeners_.find(*event); it != listeners_.end()) {
      it->second.erase(args["eventId"].get<long long>());
    }
    return reply({false, "null"});
  }
  if (command == "plugin:dialog|message") {
    // These labels stay unless okCancelCustom holds exactly two strings, OK first: ["Delete",
    // "Keep"] replaces both, while a list of three or one with a number changes neither.
    std::string ok = "Ok", cancel = "Cancel";
    if (args.contains("buttons") && args["buttons"].is_object() &&
        args["buttons"].contains("okCancelCustom")) {
      const json& pair = args["buttons"]["okCancelCustom"];
      if (pair.is_array() && pair.size() == 2 && pair[0].is_string() && pair[1].is_string()) {
        ok = pair[0].get<std::string>();
        cancel = pair[1].get<std::string>();
      }
    }
    const std::string message = text_arg("message").value_or("");
    // The message goes through "%s", so a percent sign in the page's text is shown and not read as
    // a format.
    GtkWidget* dialog =
        gtk_message_dialog_new(main_.window ? GTK_WINDOW(main_.window) : nullptr,
                               GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                               message_type(text_arg("kind").value_or("warning")), GTK_BUTTONS_NONE,
                               "%s", message.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog),
                         text_arg("title").value_or(std::string(config::kProductName)).c_str());
    gtk_dialog_add_button(GTK_DIALOG(dialog), cancel.c_str(), GTK_RESPONSE_CANCEL);
    gtk_dialog_add_button(GTK_DIALOG(dialog), ok.c_str(), GTK_RESPONSE_OK);
    // Enter therefore picks Cancel unless the user moves to the other button.
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    // Every response other than the OK button, the window's close included, counts as Cancel.
    auto* answer = new DialogAnswer{ok, cancel, std::move(reply)};
    g_signal_connect(dialog, "response", G_CALLBACK(dialog_response), answer);
    gtk_widget_show(dialog);
    return;
  }
  // Both permission answers are constants, and no desktop setting is asked. The second is a JSON
  // string, hence the inner quotes.
  if (command == "plugin:notification|is_permission_granted") return reply({false, "true"});
  if (command == "plugin:notification|request_permission") return reply({false, "\"granted\""});
  if (command == "plugin:notification|notify") {
    const auto title = text_arg("title");
    if (!title) return reply({true, "invalid args `title` for command `notify`"});
    // Sent without waiting, so the success below does not tell whether anything was shown.
    send_notification(*title, text_arg("body").value_or(""));
    return reply({false, "null"});
  }
  if (command == "plugin:opener|open_url") {
    // A missing url becomes an empty string, which is_openable_url refuses as too short.
    const std::string url = text_arg("url").value_or("");
    if (!is_openable_url(url, config::kMakerHost)) {
      return reply({true, "plugin:opener|open_url not allowed for this url"});
    }
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) {
      std::string text = error ? error->message : "the link could not be opened";
      if (error) g_error_free(error);
      return reply({true, text});
    }
    return reply({false, "null"});
  }
  if (command == "plugin:window|start_dragging") {
    if (!main_.window) return reply({true, "window not found"});
    // Moves nothing yet: it stores where the pointer was and marks a drag as pending in the
    // Desktop's fields.
    pointer_position(main_.window, drag_x_, drag_y_);
    drag_pending_ = true;
    return reply({false, "null"});
  }
  if (command == "plugin:window|internal_toggle_maximize") {
    if (!main_.window) return reply({true, "window not found"});
    if (is_maximized(kMainLabel)) {
      gtk_window_unmaximize(GTK_WINDOW(main_.window));
    } else {
      gtk_window_maximize(GTK_WINDOW(main_.window));
    }
    return reply({false, "null"});
  }
  // Reached by names that no branch above handles, so a service added to the permission list alone
  // is still refused.
  reply({true, command + " not allowed"});
}

}  // namespace tolvaric::platform
