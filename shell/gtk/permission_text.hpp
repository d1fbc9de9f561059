// The permission bar's words: who asks for what, in plain language.
#pragma once

#include <string>
#include <string_view>

#include "permission_store.hpp"

namespace shell::gtk {

/// The bar's question for `request`, made by a page of `origin` (a serialized origin), for
/// example "https://app.vantrel.com wants to use your camera and microphone".
std::string permission_question(std::string_view origin, const RequestedPermissions& request);

}  // namespace shell::gtk
