#include "permission_store.hpp"

#include <glib.h>
#include <glib/gstdio.h>

#include <array>
#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>

#include "answers_file.hpp"
#include "gobject_ptr.hpp"
#include "url/url.hpp"

namespace shell::gtk {
namespace {

using nlohmann::json;

// No file this program writes nests deeper than three levels (the object, its list, an answer); a
// later version's has room here. A deeper text is refused while it is parsed, before a value is
// built from it: some of what reads a value (dump, which describes a bad answer) recurses once
// for each level, and a few thousand levels would end the program.
constexpr int DEEPEST_NESTING = 32;

// What a problem quotes of a bad answer: enough to find it in the file.
constexpr std::size_t LONGEST_QUOTE = 200;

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

// The store in `file`: none when there is no file; an error naming the file when it cannot be
// read or holds something else.
result::Result<std::optional<PermissionStore>, std::string> read_store(const std::string& file) {
  auto text = read_answers_file(file);
  if (!text) {
    return result::Failure(text.error());
  }
  if (!text.value()) {
    return std::optional<PermissionStore>();
  }
  std::string problem;
  auto store = PermissionStore::from_text(*text.value(), &problem);
  if (!store) {
    return result::Failure(file + ": " + problem);
  }
  return store;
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
  if (auto read = read_store(file); !read) {
    opened.problem = read.error();
  } else if (read.value()) {
    opened.store = std::move(*read.value());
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
  return change([name, request, granted](Answers& answers) {
    for (const PermissionKind kind : request.kinds) {
      answers.insert_or_assign(Key{name, kind, request.subject}, granted);
    }
  });
}

std::optional<std::string> PermissionStore::forget(const PermissionAnswer& answer) {
  return change([answer](Answers& answers) {
    answers.erase(Key{answer.origin, answer.kind, answer.subject});
  });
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
  bool too_deep = false;
  const json parsed = json::parse(
      text.begin(), text.end(),
      [&too_deep](int depth, json::parse_event_t /*event*/, json& /*parsed*/) {
        // A value refused here is left out of what is built; the text is refused below.
        too_deep = too_deep || depth > DEEPEST_NESTING;
        return !too_deep;
      },
      /*allow_exceptions=*/false);
  if (too_deep) {
    *problem = "values nested more than " + std::to_string(DEEPEST_NESTING) + " levels deep";
    return std::nullopt;
  }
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
      // ASCII only, so that cutting it short splits no character.
      *problem = "an answer that is not one: " +
                 answer.dump(-1, ' ', /*ensure_ascii=*/true).substr(0, LONGEST_QUOTE);
      return std::nullopt;
    }
    if (const auto known = permission_kind_named(*kind)) {
      store.granted_.insert_or_assign(Key{*origin, *known, *subject}, granted->get<bool>());
    }
  }
  return store;
}

// Two processes may run on one profile (two starts without a session bus run side by side), each
// with a store of the file. Each writing what it holds would undo the other's changes since it
// read the file (a forgotten answer back after the other's next answer): so a change is applied to
// what the file holds now, under a lock that keeps the other's change from coming in between,
// and the store takes what results. A change that could not be saved holds for the run, and is
// made again with the next change that can.
std::optional<std::string> PermissionStore::change(const std::function<void(Answers&)>& apply) {
  apply(granted_);
  if (!file_) {
    return std::nullopt;
  }
  unsaved_.push_back(apply);
  const GLibPtr<gchar, &g_free> folder(g_path_get_dirname(file_->c_str()));
  if (g_mkdir_with_parents(folder.get(), 0700) != 0) {
    return std::string("cannot make the folder ") + folder.get();
  }
  const auto lock = AnswersFileLock::take(*file_);
  if (!lock) {
    return lock.error();
  }
  // A file that cannot be read now is replaced, as it would have been by the first change after
  // it was found unreadable at the start: its answers are those this store holds.
  auto on_disk = read_store(*file_);
  if (!on_disk) {
    return save();
  }
  Answers answers = on_disk.value() ? std::move(on_disk.value()->granted_) : Answers{};
  const Answers before = answers;
  for (const auto& unsaved : unsaved_) {
    unsaved(answers);
  }
  granted_ = std::move(answers);
  if (granted_ == before) {
    unsaved_.clear();
    return std::nullopt;
  }
  return save();
}

std::optional<std::string> PermissionStore::save() {
  // A temporary file, flushed and renamed over the old one: a crash or a full disk leaves the
  // earlier answers or the new ones, never a part of either.
  const std::string text = to_text();
  GErrorPtr error;
  if (g_file_set_contents_full(file_->c_str(), text.data(), static_cast<gssize>(text.size()),
                               G_FILE_SET_CONTENTS_CONSISTENT, 0600, error.out()) == FALSE) {
    return std::string(error.get()->message);
  }
  unsaved_.clear();
  return std::nullopt;
}

}  // namespace shell::gtk
