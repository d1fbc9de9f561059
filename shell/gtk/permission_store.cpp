#include "permission_store.hpp"

#include <utility>

namespace shell::gtk {

std::optional<PermissionKind> permission_kind_for_query(std::string_view name) {
  if (name == "notifications" || name == "push") {
    return PermissionKind::notifications;
  }
  if (name == "geolocation") {
    return PermissionKind::geolocation;
  }
  if (name == "camera") {
    return PermissionKind::camera;
  }
  if (name == "microphone") {
    return PermissionKind::microphone;
  }
  if (name == "clipboard-read") {
    return PermissionKind::clipboard_read;
  }
  return std::nullopt;
}

PermissionState PermissionStore::state(const url::Origin& origin,
                                       const RequestedPermissions& request) const {
  if (origin.is_opaque() || request.kinds.empty()) {
    return PermissionState::prompt;
  }
  const std::string name = origin.serialize();
  bool all_granted = true;
  for (const PermissionKind kind : request.kinds) {
    const auto found = granted_.find(Key{name, kind, request.subject});
    if (found == granted_.end()) {
      all_granted = false;
    } else if (!found->second) {
      return PermissionState::denied;
    }
  }
  return all_granted ? PermissionState::granted : PermissionState::prompt;
}

void PermissionStore::remember(const url::Origin& origin, const RequestedPermissions& request,
                               bool granted) {
  if (origin.is_opaque()) {
    return;
  }
  const std::string name = origin.serialize();
  for (const PermissionKind kind : request.kinds) {
    granted_.insert_or_assign(Key{name, kind, request.subject}, granted);
  }
}

std::vector<std::string> PermissionStore::origins_answered(PermissionKind kind,
                                                           bool granted) const {
  std::vector<std::string> origins;
  for (const auto& [key, answer] : granted_) {
    const auto& [origin, answered_kind, subject] = key;
    if (answered_kind == kind && subject.empty() && answer == granted) {
      origins.push_back(origin);
    }
  }
  return origins;
}

}  // namespace shell::gtk
