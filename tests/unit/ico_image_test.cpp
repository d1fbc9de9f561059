/*
 * Builds icon files byte by byte and checks what shell::decode_ico makes of them: the colours and
 * alpha at each supported bit depth, which image it picks from several, the error it names for
 * each damaged or unsupported file, and the decoded embedded application icon. icon_file turns
 * Bitmap descriptions into a whole file with a directory and a 40-byte BITMAPINFOHEADER per image.
 * The failure tests start from FOUR_BIT and overwrite single fields at fixed offsets. Bodies are
 * written bottom-up as the format stores them, while decoded pixels are read back top-down through
 * pixel.
 */
#include "shell/ico_image.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "embedded/app_icon.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Rgba = std::array<std::uint8_t, 4>;

// Writes low byte first; at() throws rather than writing past the end, so a bad offset fails the
// test instead of corrupting memory.
void put_u16(Bytes& bytes, std::size_t at, std::uint16_t value) {
  bytes.at(at) = static_cast<std::uint8_t>(value);
  bytes.at(at + 1) = static_cast<std::uint8_t>(value >> 8);
}

void put_u32(Bytes& bytes, std::size_t at, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i) {
    bytes.at(at + i) = static_cast<std::uint8_t>(value >> (8 * i));
  }
}

std::uint32_t get_u32(std::span<const std::uint8_t> bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    value |= std::uint32_t{bytes[at + i]} << (8 * i);
  }
  return value;
}

// Decoded images are row-major from the top, 4 bytes per pixel: in a 3-wide image, pixel (1, 1)
// starts at (1 × 3 + 1) × 4 = 16.
Rgba pixel(const shell::RgbaImage& image, std::size_t x, std::size_t y) {
  const std::size_t at = (y * image.width + x) * 4;
  return {image.rgba.at(at), image.rgba.at(at + 1), image.rgba.at(at + 2), image.rgba.at(at + 3)};
}

// One DIB image of a test icon. `body` is everything after the BITMAPINFOHEADER, written out by
// hand in file order: palette (blue, green, red, 0), colour rows bottom-up, mask rows bottom-up,
// every row padded to 4 bytes.
struct Bitmap {
  std::int32_t width;
  std::int32_t height;
  std::uint16_t bit_count;
  std::uint32_t colours_used;
  Bytes body;
};

// Offsets inside a one-image icon file.
constexpr std::size_t ENTRY = 6;
// ENTRY is where the first directory entry starts, after the 6-byte directory header; HEADER is 6
// + 16, where a one-image file's BITMAPINFOHEADER begins.
constexpr std::size_t HEADER = 22;

Bytes icon_file(const std::vector<Bitmap>& images) {
  // The directory is sized for every entry before any image is appended, so file.size() taken
  // below is where that image's header will land: 22 for the first of one image.
  Bytes file(6 + 16 * images.size());
  put_u16(file, 2, 1);
  put_u16(file, 4, static_cast<std::uint16_t>(images.size()));
  for (std::size_t i = 0; i < images.size(); ++i) {
    const Bitmap& image = images[i];
    const std::size_t entry = 6 + 16 * i;
    // Only the low 8 bits are kept, so a width or height of 256 is written as 0.
    file[entry] = static_cast<std::uint8_t>(image.width);
    file[entry + 1] = static_cast<std::uint8_t>(image.height);
    put_u16(file, entry + 4, 1);
    put_u16(file, entry + 6, image.bit_count);
    put_u32(file, entry + 8, static_cast<std::uint32_t>(40 + image.body.size()));
    put_u32(file, entry + 12, static_cast<std::uint32_t>(file.size()));

    Bytes header(40);
    put_u32(header, 0, 40);
    put_u32(header, 4, static_cast<std::uint32_t>(image.width));
    // The stored height covers the colour rows and the mask rows together, hence twice the
    // picture's.
    put_u32(header, 8, static_cast<std::uint32_t>(2 * image.height));
    put_u16(header, 12, 1);
    put_u16(header, 14, image.bit_count);
    put_u32(header, 32, image.colours_used);
    file.insert(file.end(), header.begin(), header.end());
    file.insert(file.end(), image.body.begin(), image.body.end());
  }
  return file;
}

// 3 × 2 pixels at 4 bits per pixel with a 3-colour palette, the middle top pixel masked out:
//   top:    red    green(masked) blue
//   bottom: blue   blue          green
const Bitmap FOUR_BIT = {3, 2, 4, 3,
                         Bytes{
                             0x00, 0x00, 0xFF, 0x00,  // 0 red
                             0x00, 0xFF, 0x00, 0x00,  // 1 green
                             0xFF, 0x00, 0x00, 0x00,  // 2 blue
                             0x22, 0x10, 0x00, 0x00,  // bottom row
                             0x01, 0x20, 0x00, 0x00,  // top row
                             0x00, 0x00, 0x00, 0x00,  // bottom mask
                             0x40, 0x00, 0x00, 0x00,  // top mask
                         }};

// Each case is one image whose rows are written bottom-up and whose expected pixels are listed
// top-down; a masked pixel keeps its colour and gets alpha 0.
TEST(DecodeIco, DecodesEachBitDepth) {
  const Rgba red = {255, 0, 0, 255};
  const Rgba green = {0, 255, 0, 255};
  const Rgba blue = {0, 0, 255, 255};
  const Rgba green_masked = {0, 255, 0, 0};
  const Rgba black = {0, 0, 0, 255};
  const Rgba white = {255, 255, 255, 255};
  const Rgba white_masked = {255, 255, 255, 0};

  struct Case {
    std::string name;
    Bitmap bitmap;
    std::vector<Rgba> expected;  // top-down
  };
  // For 1 bpp, the top row byte 0xA0 gives bits 1 0 1, so white, black, white; the bottom row 0x20
  // gives 0 0 1, and its mask 0x80 makes the first pixel transparent black. In the last 32 bpp
  // case the red alpha byte is 0x80, so the stored alpha is kept and the mask 0xC0, marking both
  // pixels, has no effect.
  const std::vector<Case> cases = {
      {"4 bpp", FOUR_BIT, {red, green_masked, blue, blue, blue, green}},
      {"1 bpp, high bit first, mask bit 1 transparent",
       {3, 2, 1, 0,
        Bytes{
            0x00, 0x00, 0x00, 0x00,  // 0 black
            0xFF, 0xFF, 0xFF, 0x00,  // 1 white
            0x20, 0x00, 0x00, 0x00,  // bottom row: 0 0 1
            0xA0, 0x00, 0x00, 0x00,  // top row:    1 0 1
            0x80, 0x00, 0x00, 0x00,  // bottom mask: first pixel transparent
            0x00, 0x00, 0x00, 0x00,  // top mask
        }},
       {white, black, white, {0, 0, 0, 0}, black, white}},
      {"8 bpp with a short palette",
       {3, 2, 8, 3,
        Bytes{
            0x00, 0x00, 0xFF, 0x00,  // 0 red
            0x00, 0xFF, 0x00, 0x00,  // 1 green
            0xFF, 0x00, 0x00, 0x00,  // 2 blue
            0x02, 0x02, 0x01, 0x00,  // bottom row
            0x00, 0x01, 0x02, 0x00,  // top row
            0x00, 0x00, 0x00, 0x00,  // bottom mask
            0x40, 0x00, 0x00, 0x00,  // top mask
        }},
       {red, green_masked, blue, blue, blue, green}},
      {"24 bpp, blue-green-red with row padding",
       {2, 2, 24, 0,
        Bytes{
            0xFF, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00,  // bottom row: blue, green
            0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00,  // top row: red, white
            0x00, 0x00, 0x00, 0x00,                          // bottom mask
            0x40, 0x00, 0x00, 0x00,                          // top mask
        }},
       {red, white_masked, blue, green}},
      {"32 bpp without alpha takes alpha from the mask",
       {2, 1, 32, 0,
        Bytes{
            0x00, 0x00, 0xFF, 0x00, 0xFF, 0xFF, 0xFF, 0x00,  // red, white
            0x40, 0x00, 0x00, 0x00,                          // mask
        }},
       {red, white_masked}},
      {"32 bpp with alpha keeps it and ignores the mask",
       {2, 1, 32, 0,
        Bytes{
            0x00, 0x00, 0xFF, 0x80, 0xFF, 0xFF, 0xFF, 0x00,  // red half, white clear
            0xC0, 0x00, 0x00, 0x00,                          // mask: both transparent
        }},
       {{255, 0, 0, 0x80}, {255, 255, 255, 0}}},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto decoded = shell::decode_ico(icon_file({c.bitmap}));
    ASSERT_TRUE(decoded) << shell::describe(decoded.error());
    ASSERT_EQ(decoded->width, static_cast<std::uint32_t>(c.bitmap.width));
    ASSERT_EQ(decoded->height, static_cast<std::uint32_t>(c.bitmap.height));
    ASSERT_EQ(decoded->rgba.size(), c.expected.size() * 4);
    for (std::size_t i = 0; i < c.expected.size(); ++i) {
      // Expected index i maps to column i % width and row i / width: in a 3-wide image, i = 4 is
      // (1, 1).
      EXPECT_EQ(pixel(*decoded, i % decoded->width, i / decoded->width), c.expected[i])
          << "pixel " << i;
    }
  }
}

// The 3 × 2 image sits between two 1 × 1 images, so taking the first or the last entry fails the
// test.
TEST(DecodeIco, ChoosesTheLargestImage) {
  const Bitmap one_pixel = {1, 1, 32, 0, Bytes{0, 0, 0, 0, 0, 0, 0, 0}};
  const auto decoded = shell::decode_ico(icon_file({one_pixel, FOUR_BIT, one_pixel}));
  ASSERT_TRUE(decoded) << shell::describe(decoded.error());
  EXPECT_EQ(decoded->width, 3u);
  EXPECT_EQ(decoded->height, 2u);
}

TEST(DecodeIco, RejectsMalformedAndUnsupportedFiles) {
  using shell::IcoError;
  struct Case {
    std::string name;
    std::function<void(Bytes&)> corrupt;
    IcoError expected;
  };
  // Each corruption rewrites one field of a fresh FOUR_BIT file, at HEADER plus the header's own
  // offset: +4 width, +8 stored height, +12 planes, +14 bit count, +16 compression, +32 palette
  // size. HEADER + 40 + 12 is the bottom row's first byte, just past three 4-byte palette entries,
  // so 0xF2 gives its first pixel index 15; a stored height of 8 asks for 4 rows where the body
  // holds 2, and 3 does not split into colour and mask halves.
  const std::vector<Case> cases = {
      {"empty", [](Bytes& f) { f.clear(); }, IcoError::truncated},
      {"directory header cut short", [](Bytes& f) { f.resize(5); }, IcoError::truncated},
      {"reserved field set", [](Bytes& f) { put_u16(f, 0, 1); }, IcoError::not_an_icon},
      {"cursor file", [](Bytes& f) { put_u16(f, 2, 2); }, IcoError::not_an_icon},
      {"no images", [](Bytes& f) { put_u16(f, 4, 0); }, IcoError::no_images},
      {"more entries than bytes", [](Bytes& f) { put_u16(f, 4, 0xFFFF); }, IcoError::truncated},
      {"image offset past the end", [](Bytes& f) { put_u32(f, ENTRY + 12, 0xFFFFFFF0); },
       IcoError::truncated},
      {"image size past the end", [](Bytes& f) { put_u32(f, ENTRY + 8, 0xFFFFFFFF); },
       IcoError::truncated},
      {"PNG image",
       [](Bytes& f) {
         // The PNG signature written where the BITMAPINFOHEADER would start.
         const Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
         std::copy(png.begin(), png.end(), f.begin() + HEADER);
       },
       IcoError::png_not_supported},
      {"BITMAPV5HEADER", [](Bytes& f) { put_u32(f, HEADER, 124); }, IcoError::header_not_supported},
      {"no planes", [](Bytes& f) { put_u16(f, HEADER + 12, 0); }, IcoError::bad_planes},
      {"zero width", [](Bytes& f) { put_u32(f, HEADER + 4, 0); }, IcoError::bad_dimensions},
      {"huge width", [](Bytes& f) { put_u32(f, HEADER + 4, 0x7FFFFFFF); },
       IcoError::bad_dimensions},
      {"top-down rows", [](Bytes& f) { put_u32(f, HEADER + 8, static_cast<std::uint32_t>(-4)); },
       IcoError::bad_dimensions},
      {"odd stored height", [](Bytes& f) { put_u32(f, HEADER + 8, 3); }, IcoError::bad_dimensions},
      {"16 bpp", [](Bytes& f) { put_u16(f, HEADER + 14, 16); }, IcoError::bit_count_not_supported},
      {"BI_BITFIELDS", [](Bytes& f) { put_u32(f, HEADER + 16, 3); },
       IcoError::compression_not_supported},
      {"palette larger than 4 bits allow", [](Bytes& f) { put_u32(f, HEADER + 32, 17); },
       IcoError::bad_palette},
      {"pixel beyond the palette", [](Bytes& f) { f.at(HEADER + 40 + 12) = 0xF2; },
       IcoError::bad_palette},
      {"height larger than the pixel data", [](Bytes& f) { put_u32(f, HEADER + 8, 8); },
       IcoError::truncated},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes file = icon_file({FOUR_BIT});
    c.corrupt(file);
    // Asks that no spare capacity follow the last byte, so a read past the end leaves the
    // allocation rather than landing in memory the vector still owns.
    file.shrink_to_fit();
    const auto decoded = shell::decode_ico(file);
    ASSERT_FALSE(decoded);
    EXPECT_EQ(decoded.error(), c.expected) << shell::describe(decoded.error());
    EXPECT_FALSE(shell::describe(decoded.error()).empty());
  }
}

// Every prefix shorter than the whole file must fail, whether the directory still claims the full
// image or claims exactly what is left.
TEST(DecodeIco, EveryTruncationIsAnError) {
  const Bytes whole = icon_file({FOUR_BIT});
  for (std::size_t length = 0; length < whole.size(); ++length) {
    SCOPED_TRACE(length);
    // The directory still promising the whole image.
    const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
    EXPECT_FALSE(shell::decode_ico(cut));

    // The directory agreeing with the shorter image, so the bitmap itself is short.
    if (length >= HEADER) {
      Bytes short_image = cut;
      // The image starts at HEADER, so length − HEADER bytes remain: cutting at 30 claims 8, less
      // than the 40-byte header alone. Only truncated is accepted, since directory and file now
      // agree.
      put_u32(short_image, ENTRY + 8, static_cast<std::uint32_t>(length - HEADER));
      const auto decoded = shell::decode_ico(short_image);
      ASSERT_FALSE(decoded);
      EXPECT_EQ(decoded.error(), shell::IcoError::truncated);
    }
  }
}

// The application icon as the build embeds it: one 256 × 256 image at 4 bits per pixel.
class AppIcon : public testing::Test {
 protected:
  static constexpr Rgba BLACK = {0, 0, 0, 255};
  static constexpr Rgba NAVY = {0, 0, 128, 255};
  static constexpr Rgba BLUE = {0, 0, 255, 255};
  static constexpr Rgba WHITE = {255, 255, 255, 255};

  std::span<const std::uint8_t> file = embedded::app_icon_bytes();
};

TEST_F(AppIcon, FileLayout) {
  // The image holds a 40-byte header, 16 palette entries of 4 bytes, 256 colour rows of 128 bytes
  // and 256 mask rows of 32 bytes: 40 + 64 + 32768 + 8192.
  ASSERT_EQ(file.size(), 6u + 16u + 41064u);
  struct Field {
    const char* name;
    std::size_t offset;
    std::size_t size;
    std::uint32_t value;
  };
  // Directory width and height of 0 stand for 256; biHeight 512 counts the mask rows too, and
  // biSizeImage is 32768 + 8192.
  const std::vector<Field> fields = {
      {"reserved", 0, 2, 0},
      {"type", 2, 2, 1},
      {"count", 4, 2, 1},
      {"width", 6, 1, 0},
      {"height", 7, 1, 0},
      {"colour count", 8, 1, 16},
      {"entry reserved", 9, 1, 0},
      {"planes", 10, 2, 1},
      {"bits per pixel", 12, 2, 4},
      {"bytes in resource", 14, 4, 41064},
      {"image offset", 18, 4, 22},
      {"biSize", 22, 4, 40},
      {"biWidth", 26, 4, 256},
      {"biHeight", 30, 4, 512},
      {"biPlanes", 34, 2, 1},
      {"biBitCount", 36, 2, 4},
      {"biCompression", 38, 4, 0},
      {"biSizeImage", 42, 4, 40960},
      {"biXPelsPerMeter", 46, 4, 0},
      {"biYPelsPerMeter", 50, 4, 0},
      {"biClrUsed", 54, 4, 0},
      {"biClrImportant", 58, 4, 0},
      // Palette entries as blue, green, red, 0.
      {"palette 0 black", 62 + 4 * 0, 4, 0x00000000},
      {"palette 4 navy", 62 + 4 * 4, 4, 0x00000080},
      {"palette 8 silver", 62 + 4 * 8, 4, 0x00C0C0C0},
      {"palette 9 red", 62 + 4 * 9, 4, 0x00FF0000},
      {"palette 12 blue", 62 + 4 * 12, 4, 0x000000FF},
      {"palette 15 white", 62 + 4 * 15, 4, 0x00FFFFFF},
  };
  for (const Field& field : fields) {
    // Every field is read as four bytes and masked to its size, 0xFFFF for 2; 4 is special-cased
    // because shifting a 32-bit 1u by 32 is undefined.
    const std::uint32_t mask = field.size == 4 ? 0xFFFFFFFFu : (1u << (8 * field.size)) - 1;
    EXPECT_EQ(get_u32(file, field.offset) & mask, field.value) << field.name;
  }
  // The last 8192 bytes are the AND mask; all zero leaves every pixel opaque.
  const std::size_t mask_start = file.size() - 8192;
  for (std::size_t i = mask_start; i < file.size(); ++i) {
    ASSERT_EQ(file[i], 0) << "AND mask byte " << i - mask_start;
  }
}

TEST_F(AppIcon, DecodesToTheDrawing) {
  const auto decoded = shell::decode_ico(file);
  ASSERT_TRUE(decoded) << shell::describe(decoded.error());
  ASSERT_EQ(decoded->width, 256u);
  ASSERT_EQ(decoded->height, 256u);
  ASSERT_EQ(decoded->rgba.size(), 256u * 256u * 4u);

  struct Point {
    std::size_t x;
    std::size_t y;
    Rgba colour;
  };
  // Pairs such as (15, 128) black beside the navy border, or (85, 82) blue beside (86, 82) white,
  // sit either side of an edge, pinning each shape to the pixel.
  const std::vector<Point> points = {
      // Frame: 16 pixels on the left and top, 15 on the right and bottom.
      {0, 0, BLACK},
      {15, 128, BLACK},
      {128, 15, BLACK},
      {241, 128, BLACK},
      {128, 241, BLACK},
      {255, 255, BLACK},
      // The square's one-pixel border.
      {16, 16, NAVY},
      {240, 16, NAVY},
      {16, 240, NAVY},
      {240, 240, NAVY},
      {128, 16, NAVY},
      {16, 200, NAVY},
      // The field.
      {17, 17, BLUE},
      {239, 239, BLUE},
      {30, 128, BLUE},
      {127, 100, BLUE},  // between the arms of the v
      {85, 82, BLUE},
      {127, 191, BLUE},
      // The v: the tops of both arms, where they join, and the foot.
      {86, 82, WHITE},
      {167, 82, WHITE},
      {98, 100, WHITE},
      {156, 100, WHITE},
      {127, 150, WHITE},
      {116, 190, WHITE},
      {137, 190, WHITE},
  };
  for (const Point& p : points) {
    EXPECT_EQ(pixel(*decoded, p.x, p.y), p.colour) << "at (" << p.x << ", " << p.y << ")";
  }

  // The extremes start past opposite ends of 0..255, so the first white pixel sets all four; the
  // v's bounding box must end up exactly x 86..167, y 82..190.
  std::size_t first_x = 256, first_y = 256, last_x = 0, last_y = 0;
  for (std::size_t y = 0; y < 256; ++y) {
    for (std::size_t x = 0; x < 256; ++x) {
      const Rgba colour = pixel(*decoded, x, y);
      // Only the four opaque colours pass, so any transparency or stray shade fails.
      ASSERT_TRUE(colour == BLACK || colour == NAVY || colour == BLUE || colour == WHITE)
          << "unexpected colour or transparency at (" << x << ", " << y << ")";
      if (colour == WHITE) {
        first_x = std::min(first_x, x);
        first_y = std::min(first_y, y);
        last_x = std::max(last_x, x);
        last_y = std::max(last_y, y);
      }
    }
  }
  EXPECT_EQ(first_x, 86u);
  EXPECT_EQ(first_y, 82u);
  EXPECT_EQ(last_x, 167u);
  EXPECT_EQ(last_y, 190u);
}

}  // namespace
