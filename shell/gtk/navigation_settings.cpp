#include "navigation_settings.hpp"

namespace shell::gtk {

namespace {

// WebKit's name for the Navigation API in its list of features, which it marks "testable".
constexpr const char* NAVIGATION_API = "NavigationAPI";

// Calls `found` with WebKit's Navigation API feature if WebKit lists it; true if it did.
template <typename Found>
bool with_navigation_api(Found&& found) {
  WebKitFeatureList* features = webkit_settings_get_all_features();
  bool listed = false;
  for (gsize i = 0; i < webkit_feature_list_get_length(features) && !listed; ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    if (g_strcmp0(webkit_feature_get_identifier(feature), NAVIGATION_API) == 0) {
      found(feature);
      listed = true;
    }
  }
  webkit_feature_list_unref(features);
  return listed;
}

}  // namespace

bool navigate_event_available() {
  return with_navigation_api([](WebKitFeature* /*feature*/) {});
}

void enable_navigate_event(WebKitSettings* settings) {
  with_navigation_api([&](WebKitFeature* feature) {
    webkit_settings_set_feature_enabled(settings, feature, TRUE);
  });
}

}  // namespace shell::gtk
