// The permission bar's words: who asks for what, in plain language.
#pragma once

#include <string>
#include <string_view>

#include "permission_store.hpp"

namespace shell::gtk {

/// The bar's question for `request`, made by a document of `origin` (a serialized origin), for
/// example "https://app.vantrel.com wants to use your camera and microphone". A frame of another
/// origin than its page's asks with `page_origin` set to the page's: "https://maps.example, in a
/// frame of https://app.vantrel.com, wants to ...".
std::string permission_question(std::string_view origin, const RequestedPermissions& request,
                                std::string_view page_origin = {});

/// What an answer is about, for the list of answers: "Notifications", "Protected content
/// (org.w3.clearkey)".
std::string permission_title(PermissionKind kind, std::string_view subject);

}  // namespace shell::gtk
