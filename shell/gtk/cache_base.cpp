/*
 * Points XDG_CACHE_HOME at the profile's cache folder for this process and its children, and
 * remembers the user's own setting. That setting is handed back to programs launched for the user
 * through a launch context. users_cache_folder reads the environment itself, so it can run before
 * take_cache_base without fixing GLib's answer.
 */
#include "cache_base.hpp"

#include <glib.h>

namespace shell::gtk {
namespace {

constexpr const char* CACHE_HOME = "XDG_CACHE_HOME";

}  // namespace

std::optional<std::string> users_cache_folder() {
  // A set but empty value counts as unset and falls back to ~/.cache.
  if (const gchar* value = g_getenv(CACHE_HOME); value != nullptr && *value != '\0') {
    return value;
  }
  const gchar* home = g_get_home_dir();
  if (home == nullptr || *home == '\0') {
    return std::nullopt;
  }
  const GLibPtr<gchar, &g_free> folder(g_build_filename(home, ".cache", nullptr));
  return std::string(folder.get());
}

result::Result<UsersCacheHome, std::string> take_cache_base(const std::string& folder) {
  UsersCacheHome users;
  // Only an unset variable gives nullopt, and an empty value is kept so it is restored as empty.
  if (const gchar* value = g_getenv(CACHE_HOME); value != nullptr) {
    users.value = value;
  }
  g_setenv(CACHE_HOME, folder.c_str(), TRUE);
  // GLib reads the variable once, at its first call: had anything asked before, web processes
  // would still see the folder it read then.
  if (const gchar* settled = g_get_user_cache_dir(); folder != settled) {
    return result::Failure("the cache folder was read as " + std::string(settled) +
                           " before it could be set to the profile's, " + folder);
  }
  return users;
}

GObjectPtr<GAppLaunchContext> users_launch_context(const UsersCacheHome& users) {
  auto context = GObjectPtr<GAppLaunchContext>::adopt(g_app_launch_context_new());
  // Unset rather than inherited, so the launched program never sees the profile's folder.
  if (users.value) {
    g_app_launch_context_setenv(context.get(), CACHE_HOME, users.value->c_str());
  } else {
    g_app_launch_context_unsetenv(context.get(), CACHE_HOME);
  }
  return context;
}

}  // namespace shell::gtk
