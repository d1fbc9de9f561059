/*
 * Turns off WebKit's "NotificationEvent" feature in the given settings, going through every listed
 * feature. When WebKit does not list it, the settings stay as they were.
 */
#include "notification_settings.hpp"

namespace shell::gtk {

void disable_service_worker_notifications(WebKitSettings* settings) {
  WebKitFeatureList* features = webkit_settings_get_all_features();
  for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    // The feature that ServiceWorkerRegistration.showNotification is enabled by.
    if (g_strcmp0(webkit_feature_get_identifier(feature), "NotificationEvent") == 0) {
      webkit_settings_set_feature_enabled(settings, feature, FALSE);
    }
  }
  // The feature list is released once the loop is done with it.
  webkit_feature_list_unref(features);
}

}  // namespace shell::gtk
