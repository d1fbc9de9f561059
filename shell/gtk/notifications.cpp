#include "notifications.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib.h>

#include <algorithm>
#include <string_view>
#include <utility>

#include "notification_limits.hpp"
#include "url/url.hpp"

namespace shell::gtk {
namespace {

// The desktop notification service (https://specifications.freedesktop.org/notification-spec/).
//
// NOTE: not WebKit's own notification support, which talks to the same service but names the
// program by its executable and, without an application identifier, by a made-up desktop entry
// ("org.webkit.app-<hash>"), and sends no icon of the program; and not GNotification, which never
// tells when the user closed a notification, which the page must hear.
constexpr const char* SERVICE_NAME = "org.freedesktop.Notifications";
constexpr const char* SERVICE_PATH = "/org/freedesktop/Notifications";
constexpr const char* SERVICE_INTERFACE = "org.freedesktop.Notifications";
// The action a click on the notification itself invokes.
constexpr const char* DEFAULT_ACTION = "default";
constexpr const char* DEFAULT_ACTION_LABEL = "Open";
// The application's icon goes with each notification at this size, in pixels.
constexpr int ICON_SIZE = 64;
// Notify calls out at once. Services answer one at a time; a few out hide the time each answer
// takes to come back without piling calls on a service that has fallen behind.
constexpr std::size_t NOTIFY_CALLS_AT_ONCE = 4;

// The icon as the service's "image-data" hint: width, height, row stride, alpha, bits per
// sample, channels, pixels.
GLibPtr<GVariant, &g_variant_unref> image_data(const RgbaImage& icon) {
  const auto width = static_cast<int>(icon.width);
  const auto height = static_cast<int>(icon.height);
  const GLibPtr<GBytes, &g_bytes_unref> bytes(g_bytes_new(icon.rgba.data(), icon.rgba.size()));
  const auto full = GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_new_from_bytes(
      bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8, width, height, width * 4));
  const auto scaled = GObjectPtr<GdkPixbuf>::adopt(
      gdk_pixbuf_scale_simple(full.get(), ICON_SIZE, ICON_SIZE, GDK_INTERP_BILINEAR));
  if (!scaled) {
    return nullptr;
  }
  const GLibPtr<GBytes, &g_bytes_unref> pixels(gdk_pixbuf_read_pixel_bytes(scaled.get()));
  GVariant* data = g_variant_new_from_bytes(G_VARIANT_TYPE_BYTESTRING, pixels.get(), TRUE);
  return GLibPtr<GVariant, &g_variant_unref>(g_variant_ref_sink(g_variant_new(
      "(iiibii@ay)", gdk_pixbuf_get_width(scaled.get()), gdk_pixbuf_get_height(scaled.get()),
      gdk_pixbuf_get_rowstride(scaled.get()), TRUE, 8, 4, data)));
}

bool is_cancellation(const GErrorPtr& error) {
  return g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED) != FALSE;
}

// The origin whose minute a web view's notification counts against: its page's. WebKit does not
// say which document made a notification (a WebKitNotification has an id, a title, a body and a
// tag, and show-notification names only the web view), so a frame's and a worker's count as their
// page's, as their permission is the page's (PermissionPrompt::page_may_notify). A web view
// without an address or origin counts as "".
std::string page_origin(WebKitWebView* web_view) {
  const gchar* address = webkit_web_view_get_uri(web_view);
  if (address == nullptr) {
    return {};
  }
  const auto parsed = url::parse(address);
  return parsed ? parsed.value().origin().serialize() : std::string();
}

// A Notify call on its way: the notification it shows, and who waits for the answer.
struct NotifyCall {
  DesktopNotifications* notifications;
  GObjectPtr<WebKitNotification> notification;
};

}  // namespace

struct DesktopNotifications::Shown {
  Shown(WebKitNotification* shown, std::uint64_t of_page, GtkWidget* toplevel)
      : notification(GObjectPtr<WebKitNotification>::retain(shown)), page(of_page) {
    g_weak_ref_init(&window, toplevel);
  }
  ~Shown() { g_weak_ref_clear(&window); }
  Shown(const Shown&) = delete;
  Shown& operator=(const Shown&) = delete;

  GObjectPtr<WebKitNotification> notification;
  std::uint64_t page;               // the web view's page identifier, never reused
  GWeakRef window;                  // the window a click raises, while it exists
  std::optional<std::uint32_t> id;  // the service's, once it has answered
  bool sent = false;
  bool withdrawn = false;  // the page closed it before the service answered
};

DesktopNotifications::DesktopNotifications(std::string application_name,
                                           const std::optional<RgbaImage>& icon)
    : application_name_(std::move(application_name)),
      cancellable_(GObjectPtr<GCancellable>::adopt(g_cancellable_new())) {
  if (icon && icon->width > 0 && icon->height > 0) {
    icon_ = image_data(*icon);
  }
}

DesktopNotifications::~DesktopNotifications() {
  g_cancellable_cancel(cancellable_.get());
  if (service_) {
    g_signal_handlers_disconnect_by_data(service_.get(), this);
  }
  for (const auto& shown : shown_) {
    g_signal_handlers_disconnect_by_data(shown->notification.get(), this);
  }
}

bool DesktopNotifications::show(WebKitWebView* web_view, WebKitNotification* notification) {
  // Every notification of every frame and worker comes this way, also where the web process
  // counted none: a frame without scripts (no guard of the extension's runs there) and a
  // dedicated worker. One past the minute is never shown; whoever made it hears that it closed.
  if (!allowances_.admit(page_origin(web_view), g_get_monotonic_time())) {
    webkit_notification_close(notification);
    return true;
  }
  const std::uint64_t page = webkit_web_view_get_page_id(web_view);
  make_room(page);
  shown_.push_back(
      std::make_unique<Shown>(notification, page, gtk_widget_get_toplevel(GTK_WIDGET(web_view))));
  g_signal_connect(notification, "closed", signal_callback(&on_notification_closed), this);
  if (ready_) {
    send_unsent();
  } else {
    connect_to_service();
  }
  return true;
}

void DesktopNotifications::make_room(std::uint64_t page) {
  // Each close takes one of the page's off the count (on_notification_closed, at once); the
  // bound only keeps a close that did not from looping for ever.
  for (std::size_t tries = shown_.size(); tries > 0; --tries) {
    // Withdrawn ones have closed in the page already and leave the desktop once the service
    // names them.
    const auto of_page = [&](const auto& shown) {
      return shown->page == page && !shown->withdrawn;
    };
    if (static_cast<std::size_t>(std::count_if(shown_.begin(), shown_.end(), of_page)) <
        NOTIFICATIONS_AT_A_TIME) {
      return;
    }
    // As the page's own close() would: on_notification_closed takes it off the desktop (or out of
    // the queue), and WebKit fires the page's close event.
    webkit_notification_close(
        (*std::find_if(shown_.begin(), shown_.end(), of_page))->notification.get());
  }
}

// The page closed the notification, or left it behind by navigating away.
void DesktopNotifications::on_notification_closed(WebKitNotification* notification, gpointer self) {
  auto* notifications = static_cast<DesktopNotifications*>(self);
  Shown* shown = notifications->find(notification);
  if (shown == nullptr) {
    return;
  }
  if (shown->id) {
    g_dbus_proxy_call(notifications->service_.get(), "CloseNotification",
                      g_variant_new("(u)", *shown->id), G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
                      nullptr, nullptr);
    notifications->forget(notification);
  } else if (shown->sent) {
    shown->withdrawn = true;  // closed as soon as the service names it
  } else {
    notifications->forget(notification);
  }
}

void DesktopNotifications::connect_to_service() {
  if (connecting_) {
    return;
  }
  connecting_ = true;
  // The service may be started on demand (D-Bus activation), so the name need not have an owner
  // yet.
  g_dbus_proxy_new_for_bus(G_BUS_TYPE_SESSION, G_DBUS_PROXY_FLAGS_DO_NOT_LOAD_PROPERTIES, nullptr,
                           SERVICE_NAME, SERVICE_PATH, SERVICE_INTERFACE, cancellable_.get(),
                           &on_service_connected, this);
}

void DesktopNotifications::on_service_connected(GObject* /*source*/, GAsyncResult* result,
                                                gpointer self) {
  GErrorPtr error;
  auto proxy = GObjectPtr<GDBusProxy>::adopt(g_dbus_proxy_new_for_bus_finish(result, error.out()));
  if (is_cancellation(error)) {
    return;  // `self` is gone
  }
  auto* notifications = static_cast<DesktopNotifications*>(self);
  if (!proxy) {
    // No session bus: nothing can be shown, now or later. The pages hear that their
    // notifications closed.
    notifications->connecting_ = false;
    while (!notifications->shown_.empty()) {
      notifications->close_in_page(notifications->shown_.front()->notification.get());
    }
    return;
  }
  notifications->service_ = std::move(proxy);
  g_signal_connect(notifications->service_.get(), "g-signal", signal_callback(&on_service_signal),
                   self);
  g_dbus_proxy_call(notifications->service_.get(), "GetCapabilities", nullptr,
                    G_DBUS_CALL_FLAGS_NONE, -1, notifications->cancellable_.get(), &on_capabilities,
                    self);
}

void DesktopNotifications::on_capabilities(GObject* source, GAsyncResult* result, gpointer self) {
  GErrorPtr error;
  const GLibPtr<GVariant, &g_variant_unref> reply(
      g_dbus_proxy_call_finish(G_DBUS_PROXY(source), result, error.out()));
  if (is_cancellation(error)) {
    return;
  }
  auto* notifications = static_cast<DesktopNotifications*>(self);
  if (reply && g_variant_is_of_type(reply.get(), G_VARIANT_TYPE("(as)")) != FALSE) {
    const gchar** names = nullptr;
    g_variant_get(reply.get(), "(^a&s)", &names);
    const GLibPtr<const gchar*, &g_free> capabilities(names);
    for (const gchar* const* capability = capabilities.get(); *capability != nullptr;
         ++capability) {
      notifications->body_markup_ |= std::string_view(*capability) == "body-markup";
    }
  }
  notifications->ready_ = true;
  notifications->send_unsent();
}

// In the order the pages showed them.
void DesktopNotifications::send_unsent() {
  for (const auto& shown : shown_) {
    if (calls_out_ >= NOTIFY_CALLS_AT_ONCE) {
      return;
    }
    if (!shown->sent) {
      send(*shown);
    }
  }
}

void DesktopNotifications::send(Shown& shown) {
  WebKitNotification* notification = shown.notification.get();
  const gchar* title = webkit_notification_get_title(notification);
  const gchar* body = webkit_notification_get_body(notification);
  // A service that reads markup in bodies would take the page's "<" and "&" for markup.
  const GLibPtr<gchar, &g_free> escaped(
      body_markup_ && body != nullptr ? g_markup_escape_text(body, -1) : nullptr);
  // The program's name is also its desktop entry's and its icon's (packaging/linux).
  const gchar* program = g_get_prgname();

  GVariantBuilder actions;
  g_variant_builder_init(&actions, G_VARIANT_TYPE_STRING_ARRAY);
  g_variant_builder_add(&actions, "s", DEFAULT_ACTION);
  g_variant_builder_add(&actions, "s", DEFAULT_ACTION_LABEL);
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE_VARDICT);
  if (program != nullptr) {
    g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(program));
  }
  if (icon_) {
    g_variant_builder_add(&hints, "{sv}", "image-data", icon_.get());
  }
  GVariant* parameters =
      g_variant_new("(susssasa{sv}i)", application_name_.c_str(), 0U,
                    program != nullptr ? program : "", title != nullptr ? title : "",
                    escaped ? escaped.get() : (body != nullptr ? body : ""), &actions, &hints, -1);
  shown.sent = true;
  ++calls_out_;
  g_dbus_proxy_call(service_.get(), "Notify", parameters, G_DBUS_CALL_FLAGS_NONE, G_MAXINT,
                    cancellable_.get(), &on_notify_reply,
                    new NotifyCall{this, GObjectPtr<WebKitNotification>::retain(notification)});
}

void DesktopNotifications::on_notify_reply(GObject* source, GAsyncResult* result, gpointer call) {
  const std::unique_ptr<NotifyCall> notify(static_cast<NotifyCall*>(call));
  GErrorPtr error;
  const GLibPtr<GVariant, &g_variant_unref> reply(
      g_dbus_proxy_call_finish(G_DBUS_PROXY(source), result, error.out()));
  if (is_cancellation(error)) {
    return;
  }
  DesktopNotifications* notifications = notify->notifications;
  --notifications->calls_out_;
  notifications->take_reply(notify->notification.get(), reply.get());
  notifications->send_unsent();
}

void DesktopNotifications::take_reply(WebKitNotification* notification, GVariant* reply) {
  Shown* shown = find(notification);
  if (shown == nullptr) {
    return;
  }
  if (reply == nullptr || g_variant_is_of_type(reply, G_VARIANT_TYPE("(u)")) == FALSE) {
    close_in_page(notification);  // the service refused it, or left the bus
    return;
  }
  std::uint32_t id = 0;
  g_variant_get(reply, "(u)", &id);
  if (shown->withdrawn) {
    g_dbus_proxy_call(service_.get(), "CloseNotification", g_variant_new("(u)", id),
                      G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
    forget(notification);
    return;
  }
  shown->id = id;
}

void DesktopNotifications::on_service_signal(GDBusProxy* /*proxy*/, const gchar* /*sender*/,
                                             const gchar* signal, GVariant* parameters,
                                             gpointer self) {
  auto* notifications = static_cast<DesktopNotifications*>(self);
  const std::string_view name(signal);
  if (name == "ActivationToken" &&
      g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)")) != FALSE) {
    // Sent just before the action it belongs to: it lets the window take the focus.
    const gchar* token = nullptr;
    g_variant_get(parameters, "(u&s)", nullptr, &token);
    notifications->activation_token_ = token;
  } else if (name == "ActionInvoked" &&
             g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)")) != FALSE) {
    std::uint32_t id = 0;
    const gchar* action = nullptr;
    g_variant_get(parameters, "(u&s)", &id, &action);
    const std::string token = std::exchange(notifications->activation_token_, {});
    Shown* shown = notifications->find(id);
    if (shown == nullptr || std::string_view(action) != DEFAULT_ACTION) {
      return;
    }
    const auto window =
        GObjectPtr<GtkWidget>::adopt(static_cast<GtkWidget*>(g_weak_ref_get(&shown->window)));
    if (window && GTK_IS_WINDOW(window.get())) {
      if (!token.empty()) {
        gtk_window_set_startup_id(GTK_WINDOW(window.get()), token.c_str());
      }
      gtk_window_present(GTK_WINDOW(window.get()));
    }
    webkit_notification_clicked(shown->notification.get());
  } else if (name == "NotificationClosed" &&
             g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)")) != FALSE) {
    std::uint32_t id = 0;
    g_variant_get(parameters, "(uu)", &id, nullptr);
    if (Shown* shown = notifications->find(id)) {
      notifications->close_in_page(shown->notification.get());
    }
  }
}

void DesktopNotifications::close_in_page(WebKitNotification* notification) {
  const auto kept = GObjectPtr<WebKitNotification>::retain(notification);
  forget(notification);
  webkit_notification_close(kept.get());  // WebKit fires the page's close event
}

DesktopNotifications::Shown* DesktopNotifications::find(WebKitNotification* notification) {
  const auto found = std::find_if(shown_.begin(), shown_.end(), [&](const auto& shown) {
    return shown->notification.get() == notification;
  });
  return found != shown_.end() ? found->get() : nullptr;
}

DesktopNotifications::Shown* DesktopNotifications::find(std::uint32_t id) {
  const auto found = std::find_if(shown_.begin(), shown_.end(),
                                  [&](const auto& shown) { return shown->id == id; });
  return found != shown_.end() ? found->get() : nullptr;
}

void DesktopNotifications::forget(WebKitNotification* notification) {
  g_signal_handlers_disconnect_by_data(notification, this);
  std::erase_if(shown_,
                [&](const auto& shown) { return shown->notification.get() == notification; });
}

namespace {

GList* security_origins(const std::vector<std::string>& origins) {
  GList* list = nullptr;
  for (const std::string& origin : origins) {
    list = g_list_prepend(list, webkit_security_origin_new_for_uri(origin.c_str()));
  }
  return list;
}

void free_security_origins(GList* list) {
  g_list_free_full(list, reinterpret_cast<GDestroyNotify>(&webkit_security_origin_unref));
}

// Emitted before each new web process starts.
void on_initialize_notification_permissions(WebKitWebContext* context, gpointer store) {
  const auto& answers = *static_cast<std::shared_ptr<const PermissionStore>*>(store);
  const GLibPtr<GList, &free_security_origins> allowed(
      security_origins(answers->origins_answered(PermissionKind::notifications, true)));
  const GLibPtr<GList, &free_security_origins> disallowed(
      security_origins(answers->origins_answered(PermissionKind::notifications, false)));
  webkit_web_context_initialize_notification_permissions(context, allowed.get(), disallowed.get());
}

void release_store(gpointer store, GClosure* /*closure*/) {
  delete static_cast<std::shared_ptr<const PermissionStore>*>(store);
}

}  // namespace

void share_notification_permissions(WebKitWebContext* context,
                                    std::shared_ptr<const PermissionStore> store) {
  g_signal_connect_data(context, "initialize-notification-permissions",
                        signal_callback(&on_initialize_notification_permissions),
                        new std::shared_ptr<const PermissionStore>(std::move(store)),
                        &release_store, GConnectFlags{});
}

}  // namespace shell::gtk
