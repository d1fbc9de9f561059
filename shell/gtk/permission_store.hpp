// What pages may ask the user for, and the user's answers so far. Answers are kept per origin and
// kind for as long as the program runs; nothing is written anywhere.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "url/origin.hpp"

namespace shell::gtk {

/// The kinds of permission WebKitGTK asks about.
enum class PermissionKind : std::uint8_t {
  notifications,
  camera,
  microphone,
  display_capture,  // the screen or a window of it
  geolocation,
  clipboard_read,
  pointer_lock,
  device_info,       // the names of the cameras and microphones
  media_key_system,  // protected (encrypted) media
  website_data_access,
};

/// What one request asks for: one kind, or camera and microphone together. `subject` is what a
/// grant is limited to where a kind has one: the key system of a media key system request, the
/// domain that wants its website data; empty for every other kind.
struct RequestedPermissions {
  std::vector<PermissionKind> kinds;
  std::string subject;
};

enum class PermissionState : std::uint8_t { granted, denied, prompt };

/// The kind a Permissions API name (navigator.permissions.query) stands for, where it is one of
/// ours; "push" is the notifications permission under another name.
std::optional<PermissionKind> permission_kind_for_query(std::string_view name);

class PermissionStore {
 public:
  /// What the user answered for everything `request` asks for: granted when every kind was
  /// granted, denied when any kind was denied, prompt otherwise. Always prompt for an opaque
  /// origin: such origins have no name to remember an answer under.
  PermissionState state(const url::Origin& origin, const RequestedPermissions& request) const;

  /// Remembers the user's answer for every kind `request` asks for, replacing earlier answers.
  /// Does nothing for an opaque origin.
  void remember(const url::Origin& origin, const RequestedPermissions& request, bool granted);

  /// The serialized origins for which `kind` (with no subject) was answered `granted`, or
  /// otherwise denied, in the order of their serialization.
  std::vector<std::string> origins_answered(PermissionKind kind, bool granted) const;

 private:
  using Key = std::tuple<std::string, PermissionKind, std::string>;  // origin, kind, subject
  std::map<Key, bool> granted_;
};

}  // namespace shell::gtk
