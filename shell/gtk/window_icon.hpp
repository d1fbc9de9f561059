// The default window icon: the application icon embedded at build time, read with gdk-pixbuf's
// ICO loader.
#pragma once

#include <optional>

#include "shell/config.hpp"

namespace shell::gtk {

/// The embedded icons/icon.ico as RGBA rows from the top, four channels whatever the image has
/// (an image without alpha is opaque); nullopt when gdk-pixbuf cannot read it.
std::optional<RgbaImage> decode_window_icon();

}  // namespace shell::gtk
