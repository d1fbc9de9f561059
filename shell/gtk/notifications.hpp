// Web notifications on the desktop: what pages show with `new Notification(...)` goes to the
// desktop's notification service (org.freedesktop.Notifications on the session bus) under the
// application's name and icon; the user's click on it raises the window and reaches the page as
// the notification's click event, and its closing as the close event.
//
// Limits (notification_limits.hpp): a page keeps at most NOTIFICATIONS_AT_A_TIME notifications on
// the desktop, here; showing another takes its oldest away, and the page hears that one close.
// Beyond NOTIFICATIONS_PER_MINUTE the web process refuses them before they get here, with the
// error event, where its guard runs; here each origin's minute is counted again, over every
// notification of its pages, their frames and their workers, and one past it closes at once.
// WebKit tells the page that a notification showed as soon as show() takes it, and what the page
// hears after that is the desktop's doing or the limits': nothing is lost unheard.
//
// The service is given its time: calls wait for its answer however long it takes, a few at a time,
// and the rest wait here in order (a call given up on after D-Bus's default 25 seconds would still
// be shown once the service got to it, out of the program's reach, while the page heard it close).
#pragma once

#include <gio/gio.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gobject_ptr.hpp"
#include "notification_allowances.hpp"
#include "permission_store.hpp"
#include "shell/config.hpp"

namespace shell::gtk {

class DesktopNotifications {
 public:
  /// Every notification names the application as `application_name` and carries `icon`, the
  /// application's icon, where there is one.
  DesktopNotifications(std::string application_name, const std::optional<RgbaImage>& icon);
  ~DesktopNotifications();
  DesktopNotifications(const DesktopNotifications&) = delete;
  DesktopNotifications& operator=(const DesktopNotifications&) = delete;

  /// For show-notification: shows `web_view`'s page's notification on the desktop, taking the
  /// page's oldest away when it has NOTIFICATIONS_AT_A_TIME there; a click on it raises the web
  /// view's window. One past its origin's NOTIFICATIONS_PER_MINUTE closes instead. Always
  /// handled.
  bool show(WebKitWebView* web_view, WebKitNotification* notification);

 private:
  struct Shown;  // a page's notification, from its show to its end

  static void on_notification_closed(WebKitNotification* notification, gpointer self);
  static void on_service_connected(GObject* source, GAsyncResult* result, gpointer self);
  static void on_capabilities(GObject* source, GAsyncResult* result, gpointer self);
  static void on_notify_reply(GObject* source, GAsyncResult* result, gpointer call);
  static void on_service_signal(GDBusProxy* proxy, const gchar* sender, const gchar* signal,
                                GVariant* parameters, gpointer self);

  void connect_to_service();
  void send(Shown& shown);
  /// The service's answer to the Notify call for `notification`: its id, or null.
  void take_reply(WebKitNotification* notification, GVariant* reply);
  void send_unsent();
  /// Takes `page`'s oldest notifications away until one more keeps it within its limit.
  void make_room(std::uint64_t page);
  /// Ends a notification the service can no longer show: the page hears that it closed.
  void close_in_page(WebKitNotification* notification);
  Shown* find(WebKitNotification* notification);
  Shown* find(std::uint32_t id);
  void forget(WebKitNotification* notification);

  std::string application_name_;
  GLibPtr<GVariant, &g_variant_unref> icon_;  // the image-data hint, or empty
  GObjectPtr<GCancellable> cancellable_;      // ends the calls still out when this goes
  GObjectPtr<GDBusProxy> service_;
  bool connecting_ = false;
  bool ready_ = false;            // connected, and the capabilities known
  bool body_markup_ = false;      // the service reads markup in bodies
  std::string activation_token_;  // the last one the service gave, for the click after it
  std::size_t calls_out_ = 0;     // Notify calls the service has not answered yet
  NotificationAllowances allowances_;
  std::vector<std::unique_ptr<Shown>> shown_;
};

/// Keeps the notification permission that new web processes of `context` start with in step with
/// the user's answers in `store`, so that `Notification.permission` tells them too.
void share_notification_permissions(WebKitWebContext* context,
                                    std::shared_ptr<const PermissionStore> store);

}  // namespace shell::gtk
