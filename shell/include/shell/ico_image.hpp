// Decoding of Windows icon files (.ico) into RGBA pixels, for back ends whose toolkit cannot read
// the icon format itself. File layout: ICONDIR and ICONDIRENTRY as in Microsoft's "Icons"
// documentation, each image a DIB with BITMAPINFOHEADER whose height counts the colour image and
// the AND mask together.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "result/result.hpp"

namespace shell {

/// An image of width × height pixels, 4 bytes per pixel in the order red, green, blue, alpha,
/// rows from top to bottom.
struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;

  friend bool operator==(const RgbaImage&, const RgbaImage&) = default;
};

enum class IcoError : std::uint8_t {
  truncated,                  // the data ends inside a structure or pixel array it declares
  not_an_icon,                // the directory header is not reserved 0, type 1 (icon)
  no_images,                  // the directory lists no image
  png_not_supported,          // the chosen image is PNG-compressed
  header_not_supported,       // the image header is not a 40-byte BITMAPINFOHEADER
  bad_planes,                 // the image header's plane count is not 1
  bad_dimensions,             // width or height not positive, odd height, or larger than we read
  bit_count_not_supported,    // bits per pixel other than 1, 4, 8, 24 or 32
  compression_not_supported,  // compression other than BI_RGB
  bad_palette,                // more palette entries than the bit depth allows, or a pixel
                              // that names an entry beyond the palette
};

/// A short English description of the error, for fatal reports and logs.
std::string_view describe(IcoError error);

/// Decodes the largest image of an icon file (the first of equally large ones).
///
/// Supported: uncompressed DIB images with a BITMAPINFOHEADER at 1, 4 or 8 bits per pixel with
/// a palette, or at 24 or 32 bits per pixel. Transparency: when every alpha byte is 0, which is
/// always so below 32 bits per pixel, alpha comes from the AND mask (bit 1: alpha 0, bit 0:
/// alpha 255); otherwise the alpha bytes are kept as stored. Anything else, including PNG images,
/// and any data that is truncated or inconsistent, is an error.
[[nodiscard]] result::Result<RgbaImage, IcoError> decode_ico(std::span<const std::uint8_t> file);

}  // namespace shell
