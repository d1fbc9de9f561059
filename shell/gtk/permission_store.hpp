// What pages may ask the user for, and the user's answers so far. Answers are kept per requesting
// origin, kind and subject; a store opened on a file in the profile keeps them there, across
// starts, as a browser keeps its site permissions.
#pragma once

#include <cstdint>
#include <functional>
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

/// The kind's name in the saved file ("pointer-lock"), and the kind a name stands for.
std::string_view permission_name(PermissionKind kind);
std::optional<PermissionKind> permission_kind_named(std::string_view name);

/// What one request asks for: one kind, or camera and microphone together. `subject` is what a
/// grant is limited to where a kind has one: the key system of a media key system request, the
/// domain that wants its website data; empty for every other kind.
struct RequestedPermissions {
  std::vector<PermissionKind> kinds;
  std::string subject;
};

enum class PermissionState : std::uint8_t { granted, denied, prompt };

/// One answer the user gave.
struct PermissionAnswer {
  std::string origin;  // serialized
  PermissionKind kind;
  std::string subject;
  bool granted;

  bool operator==(const PermissionAnswer&) const = default;
};

/// The kind a Permissions API name (navigator.permissions.query) stands for, where it is one of
/// ours; "push" is the notifications permission under another name.
std::optional<PermissionKind> permission_kind_for_query(std::string_view name);

class PermissionStore {
 public:
  /// A store whose answers last as long as it does.
  PermissionStore() = default;

  /// The store kept in `file`, and what went wrong reading it. A missing file holds no answers;
  /// one that cannot be read or is not a store this program wrote (anything but a regular file
  /// among them, and values nested too deeply) is left alone, the store starts empty and the
  /// problem is returned. Changes are written to `file` from then on.
  ///
  /// Other stores, in this process or another, may keep the same file: each change (an answer
  /// remembered, one forgotten) is made to what the file holds at that moment, under a lock, so
  /// that no store undoes another's changes, and the store then holds what the file holds. A file
  /// that cannot be read at that moment is replaced by this store's answers with the change.
  struct Opened;
  static Opened open(std::string file);

  /// What the user answered for everything `request` asks for: granted when every kind was
  /// granted, denied when any kind was denied, prompt otherwise. Always prompt for an opaque
  /// origin: such origins have no name to remember an answer under.
  PermissionState state(const url::Origin& origin, const RequestedPermissions& request) const;

  /// Remembers the user's answer for every kind `request` asks for, replacing earlier answers.
  /// Does nothing for an opaque origin. Returns what went wrong saving, if anything did (the
  /// answer holds for this run all the same).
  std::optional<std::string> remember(const url::Origin& origin,
                                      const RequestedPermissions& request, bool granted);

  /// Forgets `answer`: the next request for it asks again. Returns what went wrong saving.
  std::optional<std::string> forget(const PermissionAnswer& answer);

  /// Every answer, by origin, kind and subject.
  std::vector<PermissionAnswer> answers() const;

  /// The serialized origins for which `kind` (with no subject) was answered `granted`, or
  /// otherwise denied, in the order of their serialization.
  std::vector<std::string> origins_answered(PermissionKind kind, bool granted) const;

  /// The answers as the saved file holds them (JSON), and the answers such a text holds; a text
  /// that is not one is an error, described. Answers of kinds this program does not know (saved
  /// by a later version) are left out.
  std::string to_text() const;
  static std::optional<PermissionStore> from_text(std::string_view text, std::string* problem);

 private:
  using Key = std::tuple<std::string, PermissionKind, std::string>;  // origin, kind, subject
  using Answers = std::map<Key, bool>;

  /// Applies `apply` to the answers, and to the file's when there is one; what went wrong
  /// saving, if anything did.
  std::optional<std::string> change(const std::function<void(Answers&)>& apply);
  /// Replaces the file with the answers; what went wrong, if anything did.
  std::optional<std::string> save();

  Answers granted_;
  std::vector<std::function<void(Answers&)>> unsaved_;  // changes the file does not have yet
  std::optional<std::string> file_;
};

struct PermissionStore::Opened {
  PermissionStore store;
  std::optional<std::string> problem;
};

}  // namespace shell::gtk
