#include "shell/ico_image.hpp"

#include <algorithm>
#include <array>
#include <cstddef>

namespace shell {

namespace {

using Bytes = std::span<const std::uint8_t>;

constexpr std::size_t ICONDIR_SIZE = 6;
constexpr std::size_t ICONDIRENTRY_SIZE = 16;
constexpr std::uint16_t ICON_RESOURCE_TYPE = 1;
constexpr std::uint32_t BITMAPINFOHEADER_SIZE = 40;
constexpr std::uint32_t BI_RGB = 0;
constexpr std::size_t PALETTE_ENTRY_SIZE = 4;  // RGBQUAD: blue, green, red, reserved
constexpr std::array<std::uint8_t, 8> PNG_SIGNATURE = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// DIB images in icons are at most 256 × 256 in practice. The generous bound keeps every size
// computed below far from overflowing 64 bits, whatever the header claims.
constexpr std::int64_t MAX_DIMENSION = 4096;

// Whether `length` bytes from `offset` lie inside `bytes`; safe for any 64-bit offset and length.
bool contains(Bytes bytes, std::uint64_t offset, std::uint64_t length) {
  return offset <= bytes.size() && length <= bytes.size() - offset;
}

// Little-endian reads; callers check bounds with contains() first.
std::uint16_t read_u16(Bytes bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

std::uint32_t read_u32(Bytes bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
         static_cast<std::uint32_t>(bytes[at + 2]) << 16 |
         static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

std::int32_t read_i32(Bytes bytes, std::size_t at) {
  return static_cast<std::int32_t>(read_u32(bytes, at));
}

// Bytes per DIB row: rows are padded to a multiple of 4 bytes.
std::uint64_t row_stride(std::uint64_t width, std::uint64_t bits_per_pixel) {
  return (width * bits_per_pixel + 31) / 32 * 4;
}

struct DirectoryEntry {
  std::uint32_t width = 0;   // the entry's byte, with 0 meaning 256
  std::uint32_t height = 0;  // likewise
  std::uint32_t bytes_in_resource = 0;
  std::uint32_t image_offset = 0;
};

result::Result<DirectoryEntry, IcoError> find_largest_image(Bytes file) {
  if (!contains(file, 0, ICONDIR_SIZE)) {
    return result::Failure{IcoError::truncated};
  }
  if (read_u16(file, 0) != 0 || read_u16(file, 2) != ICON_RESOURCE_TYPE) {
    return result::Failure{IcoError::not_an_icon};
  }
  const std::uint16_t count = read_u16(file, 4);
  if (count == 0) {
    return result::Failure{IcoError::no_images};
  }
  if (!contains(file, ICONDIR_SIZE, std::uint64_t{count} * ICONDIRENTRY_SIZE)) {
    return result::Failure{IcoError::truncated};
  }

  DirectoryEntry largest;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t at = ICONDIR_SIZE + i * ICONDIRENTRY_SIZE;
    const DirectoryEntry entry{
        .width = file[at] == 0 ? 256u : file[at],
        .height = file[at + 1] == 0 ? 256u : file[at + 1],
        .bytes_in_resource = read_u32(file, at + 8),
        .image_offset = read_u32(file, at + 12),
    };
    if (i == 0 ||
        std::uint64_t{entry.width} * entry.height > std::uint64_t{largest.width} * largest.height) {
      largest = entry;
    }
  }
  return largest;
}

// Decodes one DIB image of an icon: BITMAPINFOHEADER, palette, colour rows, mask rows.
result::Result<RgbaImage, IcoError> decode_bitmap(Bytes image) {
  if (!contains(image, 0, BITMAPINFOHEADER_SIZE)) {
    return result::Failure{IcoError::truncated};
  }
  if (read_u32(image, 0) != BITMAPINFOHEADER_SIZE) {
    return result::Failure{IcoError::header_not_supported};
  }
  const std::int64_t width = read_i32(image, 4);
  const std::int64_t double_height = read_i32(image, 8);  // colour image and mask together
  const std::uint16_t planes = read_u16(image, 12);
  const std::uint16_t bit_count = read_u16(image, 14);
  const std::uint32_t compression = read_u32(image, 16);
  const std::uint32_t colours_used = read_u32(image, 32);

  if (planes != 1) {
    return result::Failure{IcoError::bad_planes};
  }
  // Icons are always stored bottom-up, so a negative height is as wrong as an odd one.
  if (width <= 0 || width > MAX_DIMENSION || double_height <= 0 || double_height % 2 != 0 ||
      double_height / 2 > MAX_DIMENSION) {
    return result::Failure{IcoError::bad_dimensions};
  }
  const std::int64_t height = double_height / 2;
  if (bit_count != 1 && bit_count != 4 && bit_count != 8 && bit_count != 24 && bit_count != 32) {
    return result::Failure{IcoError::bit_count_not_supported};
  }
  if (compression != BI_RGB) {
    return result::Failure{IcoError::compression_not_supported};
  }

  // Up to 8 bits per pixel the palette holds `colours_used` entries, 0 meaning all 2^bit_count.
  // Above that a non-zero `colours_used` announces an optional palette that only precedes the
  // pixels and is skipped.
  std::uint64_t palette_entries = colours_used;
  if (bit_count <= 8) {
    const std::uint64_t full_palette = std::uint64_t{1} << bit_count;
    if (colours_used > full_palette) {
      return result::Failure{IcoError::bad_palette};
    }
    if (colours_used == 0) {
      palette_entries = full_palette;
    }
  }

  const std::uint64_t palette_offset = BITMAPINFOHEADER_SIZE;
  const std::uint64_t colour_offset = palette_offset + palette_entries * PALETTE_ENTRY_SIZE;
  const std::uint64_t colour_stride = row_stride(static_cast<std::uint64_t>(width), bit_count);
  const std::uint64_t mask_offset =
      colour_offset + colour_stride * static_cast<std::uint64_t>(height);
  const std::uint64_t mask_stride = row_stride(static_cast<std::uint64_t>(width), 1);
  if (!contains(image, mask_offset, mask_stride * static_cast<std::uint64_t>(height))) {
    return result::Failure{IcoError::truncated};
  }

  const auto columns = static_cast<std::size_t>(width);
  const auto rows = static_cast<std::size_t>(height);
  RgbaImage decoded{
      .width = static_cast<std::uint32_t>(width),
      .height = static_cast<std::uint32_t>(height),
      .rgba = std::vector<std::uint8_t>(columns * rows * 4),
  };
  bool any_alpha = false;

  for (std::size_t y = 0; y < rows; ++y) {
    // The last stored row is the top row of the picture.
    const std::size_t stored_row = rows - 1 - y;
    const Bytes colour_row =
        image.subspan(static_cast<std::size_t>(colour_offset + stored_row * colour_stride),
                      static_cast<std::size_t>(colour_stride));
    std::uint8_t* out = decoded.rgba.data() + y * columns * 4;

    for (std::size_t x = 0; x < columns; ++x, out += 4) {
      if (bit_count <= 8) {
        // Pixels fill each byte from its high bits down.
        const std::size_t bit = x * bit_count;
        const unsigned shift = 8u - bit_count - static_cast<unsigned>(bit % 8);
        const unsigned packed = colour_row[bit / 8];
        const std::size_t index = (packed >> shift) & ((1u << bit_count) - 1);
        if (index >= palette_entries) {
          return result::Failure{IcoError::bad_palette};
        }
        const std::size_t entry = palette_offset + index * PALETTE_ENTRY_SIZE;
        out[0] = image[entry + 2];
        out[1] = image[entry + 1];
        out[2] = image[entry];
        // The palette's fourth byte is reserved, not alpha.
      } else {
        const std::size_t at = x * (bit_count / 8);
        out[0] = colour_row[at + 2];
        out[1] = colour_row[at + 1];
        out[2] = colour_row[at];
        if (bit_count == 32) {
          out[3] = colour_row[at + 3];
          any_alpha = any_alpha || out[3] != 0;
        }
      }
    }
  }

  // Without any alpha the picture is opaque except where the AND mask says transparent.
  if (!any_alpha) {
    for (std::size_t y = 0; y < rows; ++y) {
      const std::size_t stored_row = rows - 1 - y;
      const Bytes mask_row =
          image.subspan(static_cast<std::size_t>(mask_offset + stored_row * mask_stride),
                        static_cast<std::size_t>(mask_stride));
      for (std::size_t x = 0; x < columns; ++x) {
        const unsigned packed = mask_row[x / 8];
        const bool transparent = ((packed >> (7 - x % 8)) & 1u) != 0;
        decoded.rgba[(y * columns + x) * 4 + 3] = transparent ? 0 : 255;
      }
    }
  }
  return decoded;
}

}  // namespace

std::string_view describe(IcoError error) {
  switch (error) {
    case IcoError::truncated:
      return "icon data ends before the structures or pixels it declares";
    case IcoError::not_an_icon:
      return "not an icon file (the header must be reserved 0, type 1)";
    case IcoError::no_images:
      return "the icon directory lists no images";
    case IcoError::png_not_supported:
      return "PNG-compressed icon images are not supported";
    case IcoError::header_not_supported:
      return "the icon image header is not a 40-byte BITMAPINFOHEADER";
    case IcoError::bad_planes:
      return "the icon image header's plane count is not 1";
    case IcoError::bad_dimensions:
      return "the icon image has no pixels, an odd stored height, or is too large";
    case IcoError::bit_count_not_supported:
      return "only icon images with 1, 4, 8, 24 or 32 bits per pixel are supported";
    case IcoError::compression_not_supported:
      return "only uncompressed (BI_RGB) icon images are supported";
    case IcoError::bad_palette:
      return "the icon image's palette is too large or a pixel lies outside it";
  }
  return "unknown icon error";
}

result::Result<RgbaImage, IcoError> decode_ico(std::span<const std::uint8_t> file) {
  auto entry = find_largest_image(file);
  if (!entry) {
    return result::Failure{entry.error()};
  }
  if (!contains(file, entry->image_offset, entry->bytes_in_resource)) {
    return result::Failure{IcoError::truncated};
  }
  const Bytes image = file.subspan(entry->image_offset, entry->bytes_in_resource);
  if (image.size() >= PNG_SIGNATURE.size() &&
      std::equal(PNG_SIGNATURE.begin(), PNG_SIGNATURE.end(), image.begin())) {
    return result::Failure{IcoError::png_not_supported};
  }
  return decode_bitmap(image);
}

}  // namespace shell
