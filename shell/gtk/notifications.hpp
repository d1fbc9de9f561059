// Web notifications on the desktop: what pages show with `new Notification(...)` goes to the
// desktop's notification service (org.freedesktop.Notifications on the session bus) under the
// application's name and icon; the user's click on it raises the window and reaches the page as
// the notification's click event, and its closing as the close event.
#pragma once

#include <gio/gio.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gobject_ptr.hpp"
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

  /// For show-notification: shows `web_view`'s page's notification on the desktop; a click on it
  /// raises the web view's window. Always handled.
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
  void send_unsent();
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
  std::vector<std::unique_ptr<Shown>> shown_;
};

/// Keeps the notification permission that new web processes of `context` start with in step with
/// the user's answers in `store`, so that `Notification.permission` tells them too.
void share_notification_permissions(WebKitWebContext* context,
                                    std::shared_ptr<const PermissionStore> store);

}  // namespace shell::gtk
