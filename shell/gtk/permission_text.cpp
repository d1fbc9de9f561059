/*
 * Turns a permission request into the words the permission bar shows: a question naming who asks
 * for what, and a title naming what a kept answer is about. permission_question builds "<origin>
 * wants to <action>" from the request's first kind, with wanted_action giving the action. Two
 * cases differ: camera and microphone together get one joined phrase, and website data access
 * names the subject as the one asking. permission_title gives the kind's noun, with the subject in
 * brackets when there is one.
 */
#include "permission_text.hpp"

#include <algorithm>

namespace shell::gtk {
namespace {

// True when any of the request's kinds is `kind`; an empty list gives false.
bool asks_for(const RequestedPermissions& request, PermissionKind kind) {
  return std::find(request.kinds.begin(), request.kinds.end(), kind) != request.kinds.end();
}

// What a page wants to do with a permission of `kind`, completing "<origin> wants to ...".
std::string_view wanted_action(PermissionKind kind) {
  switch (kind) {
    case PermissionKind::notifications:
      return "show notifications";
    case PermissionKind::camera:
      return "use your camera";
    case PermissionKind::microphone:
      return "use your microphone";
    case PermissionKind::display_capture:
      return "share your screen";
    case PermissionKind::geolocation:
      return "know your location";
    case PermissionKind::clipboard_read:
      return "see text and images you copied to the clipboard";
    case PermissionKind::pointer_lock:
      return "hide and take over your mouse pointer";
    case PermissionKind::device_info:
      return "see which cameras and microphones you have";
    case PermissionKind::media_key_system:
      return "play protected content";
    case PermissionKind::website_data_access:
      return "use its cookies and website data";
  }
  // Reached only by a value outside the enum, such as one made by a cast; the question then ends
  // at "wants to ".
  return "";
}

}  // namespace

std::string permission_question(std::string_view origin, const RequestedPermissions& request,
                                std::string_view page_origin) {
  if (asks_for(request, PermissionKind::website_data_access)) {
    // Not the page's own origin asks here, but a site embedded in it that wants its own data.
    return request.subject + " wants to use its cookies and website data while you use " +
           std::string(origin);
  }
  std::string question(origin);
  // An empty `page_origin` means the page's own document asks, so no frame clause is added.
  if (!page_origin.empty()) {
    question += ", in a frame of " + std::string(page_origin) + ",";
  }
  question += " wants to ";
  // Camera and microphone in one request get a single phrase, in whichever order the kinds come;
  // any other request names only its first kind.
  if (asks_for(request, PermissionKind::camera) && asks_for(request, PermissionKind::microphone)) {
    return question + "use your camera and microphone";
  }
  // With no kinds at all the question ends at "wants to ".
  if (!request.kinds.empty()) {
    question += wanted_action(request.kinds.front());
  }
  return question;
}

std::string permission_title(PermissionKind kind, std::string_view subject) {
  std::string title;
  switch (kind) {
    case PermissionKind::notifications:
      title = "Notifications";
      break;
    case PermissionKind::camera:
      title = "Camera";
      break;
    case PermissionKind::microphone:
      title = "Microphone";
      break;
    case PermissionKind::display_capture:
      title = "Screen sharing";
      break;
    case PermissionKind::geolocation:
      title = "Location";
      break;
    case PermissionKind::clipboard_read:
      title = "Clipboard";
      break;
    case PermissionKind::pointer_lock:
      title = "Mouse pointer";
      break;
    case PermissionKind::device_info:
      title = "Camera and microphone names";
      break;
    case PermissionKind::media_key_system:
      title = "Protected content";
      break;
    case PermissionKind::website_data_access:
      title = "Cookies and website data";
      break;
  }
  // For example, media_key_system with "org.w3.clearkey" gives "Protected content
  // (org.w3.clearkey)"; an empty subject adds nothing.
  if (!subject.empty()) {
    title += " (" + std::string(subject) + ")";
  }
  return title;
}

}  // namespace shell::gtk
