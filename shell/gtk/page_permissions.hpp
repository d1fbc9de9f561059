// What all windows of one process share about what their pages may do: the user's answers to
// permission requests, and the desktop notification service that granted pages' notifications go
// to.
#pragma once

#include <memory>

#include "notifications.hpp"
#include "permission_store.hpp"
#include "shell/config.hpp"

namespace shell::gtk {

struct PagePermissions {
  std::shared_ptr<PermissionStore> answers;
  std::shared_ptr<DesktopNotifications> notifications;
};

/// Nothing answered yet; notifications under the application's name and default window icon.
inline PagePermissions create_page_permissions(const Config& config) {
  return PagePermissions{std::make_shared<PermissionStore>(),
                         std::make_shared<DesktopNotifications>(config.identity.product_name,
                                                                config.default_window_icon)};
}

}  // namespace shell::gtk
