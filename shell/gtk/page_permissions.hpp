// What the windows of one profile share about what their pages may do: the user's answers to
// permission requests, kept in the profile, and the desktop notification service that granted
// pages' notifications go to (one for the whole program).
#pragma once

#include <memory>

#include "notifications.hpp"
#include "permission_store.hpp"

namespace shell::gtk {

struct PagePermissions {
  std::shared_ptr<PermissionStore> answers;
  std::shared_ptr<DesktopNotifications> notifications;
};

/// The file in a profile's data folder that keeps the answers.
inline constexpr const char* PERMISSIONS_FILE = "site-permissions.json";

}  // namespace shell::gtk
