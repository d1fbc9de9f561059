// The folder this process and the processes it starts keep their caches in (XDG_CACHE_HOME):
// the profile's own cache folder rather than all of the user's, because WebKit's sandbox lets
// every web process see that folder read-write.
#pragma once

#include <gio/gio.h>

#include <optional>
#include <string>

#include "gobject_ptr.hpp"
#include "result/result.hpp"

namespace shell::gtk {

/// What the environment said of the user's cache folder before the program set its own.
struct UsersCacheHome {
  std::optional<std::string> value;  // XDG_CACHE_HOME as it was; nullopt when it was not set
};

/// The user's cache folder by the rule g_get_user_cache_dir() follows (XDG_CACHE_HOME when set and
/// not empty, else ~/.cache), read from the environment: GLib keeps its answer from its first
/// call on, and that call must come after take_cache_base().
std::optional<std::string> users_cache_folder();

/// Makes `folder` the cache folder of this process and of the processes it starts, before GLib
/// first reads it: WebKit binds g_get_user_cache_dir() of this process, read-write, into every
/// sandboxed web process. The libraries' own caches (Mesa's shaders, fontconfig, GStreamer) go
/// there too. Call it before any other thread reads the environment. Fails when GLib has already
/// settled on another folder.
[[nodiscard]] result::Result<UsersCacheHome, std::string> take_cache_base(
    const std::string& folder);

/// A launch context that gives a program started for the user (a hand-off to the default
/// handler) the user's own cache setting back.
GObjectPtr<GAppLaunchContext> users_launch_context(const UsersCacheHome& users);

}  // namespace shell::gtk
