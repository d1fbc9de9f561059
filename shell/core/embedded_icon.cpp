/*
 * Decodes the icon bytes built into the executable with decode_ico; any IcoError is dropped, so
 * callers see only nullopt.
 */
#include "embedded_icon.hpp"

#include <optional>

#include "embedded/window_icon.hpp"

namespace shell {

std::optional<RgbaImage> decode_embedded_app_icon() {
  auto decoded = decode_ico(embedded::window_icon_bytes());
  if (!decoded) {
    return std::nullopt;
  }
  return std::move(decoded).value();
}

}  // namespace shell
