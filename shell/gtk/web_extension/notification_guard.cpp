/*
 * Installs a guard script in each frame's default script world and hands it a native admit()
 * function, which asks the page's shared NotificationAllowance, at the current monotonic time,
 * whether one more notification may be shown. allowance_of creates that allowance lazily and
 * stores it as page data, so every frame of a page shares one allowance.
 */
#include "notification_guard.hpp"

#include <memory>
#include <string_view>

#include "embedded/notification_guard_script.hpp"
#include "gobject_ptr.hpp"
#include "notification_allowance.hpp"

namespace shell::gtk {
namespace {

using SharedAllowance = std::shared_ptr<NotificationAllowance>;

constexpr const char* ALLOWANCE_KEY = "vantrel-notification-allowance";

void delete_allowance(gpointer data) {
  delete static_cast<SharedAllowance*>(data);
}

// The page's allowance, made with the page's first document. A frame's function keeps it too, as
// the function may outlive the page.
SharedAllowance allowance_of(WebKitWebPage* page) {
  auto* allowance = static_cast<SharedAllowance*>(g_object_get_data(G_OBJECT(page), ALLOWANCE_KEY));
  // Only the first call for a page finds nothing; later calls share the same allowance.
  if (allowance == nullptr) {
    allowance = new SharedAllowance(std::make_shared<NotificationAllowance>());
    g_object_set_data_full(G_OBJECT(page), ALLOWANCE_KEY, allowance, &delete_allowance);
  }
  return *allowance;
}

// The guard's `admit()`: whether the page may show one more notification now.
gboolean admit(gpointer data) {
  return (*static_cast<SharedAllowance*>(data))->admit(g_get_monotonic_time()) ? TRUE : FALSE;
}

}  // namespace

void install_notification_guard(WebKitWebPage* page, WebKitFrame* frame) {
  const auto context = GObjectPtr<JSCContext>::adopt(webkit_frame_get_js_context(frame));
  const std::string_view script = embedded::notification_guard_script_text();
  const auto install = GObjectPtr<JSCValue>::adopt(
      jsc_context_evaluate(context.get(), script.data(), static_cast<gssize>(script.size())));
  // Without a function to call, this frame gets no guard and admit() is never offered.
  if (!jsc_value_is_function(install.get())) {
    g_printerr("vantrel-desktop: the notification guard did not load\n");
    return;
  }
  // Each function owns its own heap copy of the shared pointer, which delete_allowance frees when
  // JavaScriptCore drops the function, so the allowance lives while any frame's function still
  // does.
  const auto admit_function = GObjectPtr<JSCValue>::adopt(jsc_value_new_function(
      context.get(), nullptr, signal_callback(&admit), new SharedAllowance(allowance_of(page)),
      &delete_allowance, G_TYPE_BOOLEAN, 0));
  const auto result = GObjectPtr<JSCValue>::adopt(
      jsc_value_function_call(install.get(), JSC_TYPE_VALUE, admit_function.get(), G_TYPE_NONE));
}

}  // namespace shell::gtk
