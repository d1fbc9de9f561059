// The application icon the shell carries inside the executable, for back ends whose toolkit
// takes window icons as pixels.
#pragma once

#include <optional>

#include "shell/ico_image.hpp"

namespace shell {

/// The embedded icons/icon.ico, decoded (its largest image); nullopt when it cannot be decoded.
std::optional<RgbaImage> decode_embedded_app_icon();

}  // namespace shell
