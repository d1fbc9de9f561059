#include "profile_identity.hpp"

#include <glib.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "gobject_ptr.hpp"

namespace shell::gtk {
namespace {

std::optional<std::string> resolved(const std::string& path) {
  const GLibPtr<char, &std::free> real(realpath(path.c_str(), nullptr));
  return real ? std::optional<std::string>(real.get()) : std::nullopt;
}

}  // namespace

std::string canonical_path(const std::string& path) {
  std::string absolute = path;
  if (g_path_is_absolute(path.c_str()) == FALSE) {
    const GLibPtr<gchar, &g_free> here(g_get_current_dir());
    absolute = std::string(here.get()) + "/" + path;
  }
  std::vector<std::string> parts;
  for (std::size_t start = 0; start < absolute.size();) {
    const std::size_t end = std::min(absolute.find('/', start), absolute.size());
    if (end > start) {
      parts.push_back(absolute.substr(start, end - start));
    }
    start = end + 1;
  }
  // The deepest folder that exists is resolved by the system, links and all; below it nothing
  // exists, so nothing is a link, and the rest is read as written ("..", in particular, is the
  // resolved folder's own parent).
  std::size_t existing = parts.size();
  std::optional<std::string> base;
  for (;; --existing) {
    std::string prefix = "/";
    for (std::size_t at = 0; at < existing; ++at) {
      prefix.append(at == 0 ? "" : "/").append(parts[at]);
    }
    if ((base = resolved(prefix)) || existing == 0) {
      break;
    }
  }
  std::string canonical = base.value_or("/");
  for (std::size_t at = existing; at < parts.size(); ++at) {
    if (parts[at] == "..") {
      canonical.erase(std::max<std::size_t>(canonical.rfind('/'), 1));
    } else if (parts[at] != ".") {
      canonical.append(canonical == "/" ? "" : "/").append(parts[at]);
    }
  }
  return canonical;
}

// A second start with the same profile forwards its activation to the first and ends, and the
// first opens the windows again; a start with another profile (another XDG_DATA_HOME, say) runs on
// its own. One process thus owns each profile, whose storage two network processes over the same
// files would corrupt. The folders are digested by their canonical paths, so that a profile
// reached through a link is still the one profile; for a path that is canonical already, the
// name is the one it always was.
std::string single_instance_name(const std::string& identifier,
                                 const std::vector<WindowPlan>& plans) {
  std::string folders;
  for (const WindowPlan& plan : plans) {
    folders.append(plan.data_folder ? canonical_path(*plan.data_folder) : "").append(1, '\0');
  }
  const GLibPtr<gchar, &g_free> digest(g_compute_checksum_for_data(
      G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(folders.data()), folders.size()));
  return identifier + ".profile-" + std::string(digest.get(), 16);
}

}  // namespace shell::gtk
