#include "permission_store.hpp"

#include <glib.h>
#include <glib/gstdio.h>

#include <array>
#include <nlohmann/json.hpp>
#include <utility>

#include "gobject_ptr.hpp"
#include "url/url.hpp"

namespace shell::gtk {
namespace {

using nlohmann::json;

constexpr std::array<std::pair<PermissionKind, std::string_view>, 10> KIND_NAMES{{
    {PermissionKind::notifications, "notifications"},
    {PermissionKind::camera, "camera"},
    {PermissionKind::microphone, "microphone"},
    {PermissionKind::display_capture, "display-capture"},
    {PermissionKind::geolocation, "geolocation"},
    {PermissionKind::clipboard_read, "clipboard-read"},
    {PermissionKind::pointer_lock, "pointer-lock"},
    {PermissionKind::device_info, "device-info"},
    {PermissionKind::media_key_system, "media-key-system"},
    {PermissionKind::website_data_access, "website-data-access"},
}};

/// `text` when it is the serialization of a tuple origin, as the store writes origins.
bool is_serialized_origin(const std::string& text) {
  const auto parsed = url::parse(text);
  if (!parsed) {
    return false;
  }
  const url::Origin origin = parsed.value().origin();
  return !origin.is_opaque() && origin.serialize() == text;
}

const std::string* string_member(const json& object, const char* name) {
  const auto found = object.find(name);
  return found != object.end() && found->is_string() ? &found->get_ref<const std::string&>()
                                                     : nullptr;
}

}  // namespace

std::string_view permission_name(PermissionKind kind) {
  for (const auto& [named, name] : KIND_NAMES) {
    if (named == kind) {
      return name;
    }
  }
  return "";
}

std::optional<PermissionKind> permission_kind_named(std::string_view name) {
  for (const auto& [kind, kind_name] : KIND_NAMES) {
    if (kind_name == name) {
      return kind;
    }
  }
  return std::nullopt;
}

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

PermissionStore::Opened PermissionStore::open(std::string file) {
  Opened opened;
  gchar* contents = nullptr;
  gsize length = 0;
  GErrorPtr error;
  if (g_file_get_contents(file.c_str(), &contents, &length, error.out()) == FALSE) {
    if (!g_error_matches(error.get(), G_FILE_ERROR, G_FILE_ERROR_NOENT)) {
      opened.problem = error.get()->message;
    }
  } else {
    const GLibPtr<gchar, &g_free> owned(contents);
    std::string problem;
    if (auto read = from_text(std::string_view(owned.get(), length), &problem)) {
      opened.store = std::move(*read);
    } else {
      opened.problem = file + ": " + problem;
    }
  }
  opened.store.file_ = std::move(file);
  return opened;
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

std::optional<std::string> PermissionStore::remember(const url::Origin& origin,
                                                     const RequestedPermissions& request,
                                                     bool granted) {
  if (origin.is_opaque()) {
    return std::nullopt;
  }
  const std::string name = origin.serialize();
  for (const PermissionKind kind : request.kinds) {
    granted_.insert_or_assign(Key{name, kind, request.subject}, granted);
  }
  return save();
}

std::optional<std::string> PermissionStore::forget(const PermissionAnswer& answer) {
  if (granted_.erase(Key{answer.origin, answer.kind, answer.subject}) == 0) {
    return std::nullopt;
  }
  return save();
}

std::vector<PermissionAnswer> PermissionStore::answers() const {
  std::vector<PermissionAnswer> all;
  for (const auto& [key, granted] : granted_) {
    const auto& [origin, kind, subject] = key;
    all.push_back(PermissionAnswer{origin, kind, subject, granted});
  }
  return all;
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

// {"answers": [{"origin": "https://app.example", "permission": "notifications", "subject": "",
//               "granted": true}, ...]}
std::string PermissionStore::to_text() const {
  json answers = json::array();
  for (const auto& [key, granted] : granted_) {
    const auto& [origin, kind, subject] = key;
    answers.push_back({{"origin", origin},
                       {"permission", std::string(permission_name(kind))},
                       {"subject", subject},
                       {"granted", granted}});
  }
  return json{{"answers", std::move(answers)}}.dump(2) + "\n";
}

std::optional<PermissionStore> PermissionStore::from_text(std::string_view text,
                                                          std::string* problem) {
  const json parsed = json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded()) {
    *problem = "not JSON";
    return std::nullopt;
  }
  const auto answers = parsed.is_object() ? parsed.find("answers") : parsed.end();
  if (answers == parsed.end() || !answers->is_array()) {
    *problem = "no list of answers";
    return std::nullopt;
  }
  PermissionStore store;
  for (const json& answer : *answers) {
    const std::string* origin = answer.is_object() ? string_member(answer, "origin") : nullptr;
    const std::string* kind = answer.is_object() ? string_member(answer, "permission") : nullptr;
    const std::string* subject = answer.is_object() ? string_member(answer, "subject") : nullptr;
    const auto granted = answer.is_object() ? answer.find("granted") : answer.end();
    if (origin == nullptr || kind == nullptr || subject == nullptr || granted == answer.end() ||
        !granted->is_boolean() || !is_serialized_origin(*origin)) {
      *problem = "an answer that is not one: " + answer.dump();
      return std::nullopt;
    }
    if (const auto known = permission_kind_named(*kind)) {
      store.granted_.insert_or_assign(Key{*origin, *known, *subject}, granted->get<bool>());
    }
  }
  return store;
}

std::optional<std::string> PermissionStore::save() const {
  if (!file_) {
    return std::nullopt;
  }
  const GLibPtr<gchar, &g_free> folder(g_path_get_dirname(file_->c_str()));
  if (g_mkdir_with_parents(folder.get(), 0700) != 0) {
    return std::string("cannot make the folder ") + folder.get();
  }
  // A temporary file, flushed and renamed over the old one: a crash or a full disk leaves the
  // earlier answers or the new ones, never a part of either.
  const std::string text = to_text();
  GErrorPtr error;
  if (g_file_set_contents_full(file_->c_str(), text.data(), static_cast<gssize>(text.size()),
                               G_FILE_SET_CONTENTS_CONSISTENT, 0600, error.out()) == FALSE) {
    return std::string(error.get()->message);
  }
  return std::nullopt;
}

}  // namespace shell::gtk
