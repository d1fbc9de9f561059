/*
 * Decodes the icon bytes embedded at build time into an RgbaImage: gdk-pixbuf's ICO loader gets
 * all the bytes and is closed, an alpha channel is added, and the rows are copied without their
 * padding. Any failed step gives nullopt.
 */
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstring>
#include <optional>

#include "window_icon.hpp"

#include "embedded/window_icon.hpp"
#include "gobject_ptr.hpp"

namespace shell::gtk {

std::optional<RgbaImage> decode_window_icon() {
  const auto bytes = embedded::window_icon_bytes();
  auto loader =
      gtk::GObjectPtr<GdkPixbufLoader>::adopt(gdk_pixbuf_loader_new_with_type("ico", nullptr));
  // Closing the loader ends the decode, so an image that cannot be read can fail here too.
  if (!loader ||
      gdk_pixbuf_loader_write(loader.get(), bytes.data(), bytes.size(), nullptr) == FALSE ||
      gdk_pixbuf_loader_close(loader.get(), nullptr) == FALSE) {
    return std::nullopt;
  }
  GdkPixbuf* loaded = gdk_pixbuf_loader_get_pixbuf(loader.get());  // owned by the loader
  // Only 8 bits per sample is taken, since the copy below counts one byte per channel.
  if (loaded == nullptr || gdk_pixbuf_get_bits_per_sample(loaded) != 8) {
    return std::nullopt;
  }
  // Four channels whatever the image had: an image without alpha is opaque.
  auto pixbuf = gtk::GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_add_alpha(loaded, FALSE, 0, 0, 0));
  if (!pixbuf) {
    return std::nullopt;
  }
  const int width = gdk_pixbuf_get_width(pixbuf.get());
  const int height = gdk_pixbuf_get_height(pixbuf.get());
  const int stride = gdk_pixbuf_get_rowstride(pixbuf.get());
  const guint8* pixels = gdk_pixbuf_read_pixels(pixbuf.get());
  RgbaImage image{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), {}};
  // Rows are copied one at a time because the stride may be longer than width × 4: a 16-pixel row
  // takes 64 bytes from the start of each stride.
  const auto row_bytes = static_cast<std::size_t>(width) * 4;
  image.rgba.resize(row_bytes * static_cast<std::size_t>(height));
  for (int row = 0; row < height; ++row) {
    std::memcpy(image.rgba.data() + static_cast<std::size_t>(row) * row_bytes,
                pixels + static_cast<std::ptrdiff_t>(row) * stride, row_bytes);
  }
  return image;
}

}  // namespace shell::gtk
