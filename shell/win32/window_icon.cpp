/*
 * Converts between the executable's application icon and RGBA images. decode_module_icon loads the
 * icon at the system large-icon size and reads its colour bitmap as top-down BGRA through
 * read_bitmap. When no pixel carries alpha, it takes the alpha from the mask, then reorders the
 * bytes to RGBA. create_icon goes the other way: it writes RGBA into a 32-bit DIB section as BGRA
 * and pairs it with an all-zero mask. Decoding reports each failure as an HRESULT, while
 * create_icon returns an empty handle.
 */
#include "window_icon.hpp"

#include <cstdint>
#include <vector>

#include "dpi.hpp"
#include "shell/config.hpp"

namespace shell::win32 {
namespace {

constexpr WORD APPLICATION_ICON_ID = 32512;  // IDI_APPLICATION
// HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED), for an icon without colour bitmap.
constexpr HRESULT MONOCHROME_NOT_SUPPORTED = static_cast<HRESULT>(0x80070032);

HRESULT last_error_hresult() {
  // HRESULT_FROM_WIN32(0) is S_OK, so a step that failed without setting a last error would read
  // as success; E_FAIL keeps it a failure.
  const DWORD code = GetLastError();
  return code == 0 ? E_FAIL : HRESULT_FROM_WIN32(code);
}

// Reads `bitmap` as width × height pixels of 32 bits, rows from top to bottom.
result::Result<std::vector<std::uint8_t>, HRESULT> read_bitmap(HBITMAP bitmap, int width,
                                                               int height) {
  const UniqueMemoryDc dc(CreateCompatibleDC(nullptr));
  if (!dc) {
    return result::Failure(last_error_hresult());
  }
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);  // 40 bytes
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // negative: top-down rows
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  std::vector<std::uint8_t> pixels(
      static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0);
  const int lines = GetDIBits(dc.get(), bitmap, 0, static_cast<UINT>(height), pixels.data(), &info,
                              DIB_RGB_COLORS);
  // GetDIBits returns the number of scan lines it copied, zero on failure, so any count short of
  // every row is refused.
  if (lines != height) {
    return result::Failure(E_FAIL);
  }
  return pixels;
}

}  // namespace

result::Result<RgbaImage, HRESULT> decode_module_icon(HMODULE module) {
  if (module == nullptr) {
    return result::Failure(E_FAIL);
  }
  const int width = GetSystemMetrics(SM_CXICON);
  const int height = GetSystemMetrics(SM_CYICON);
  const UniqueIcon icon(static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCEW(APPLICATION_ICON_ID),
                                                      IMAGE_ICON, width, height, LR_DEFAULTCOLOR)));
  if (!icon) {
    return result::Failure(last_error_hresult());
  }
  ICONINFO parts{};
  if (GetIconInfo(icon.get(), &parts) == FALSE) {
    return result::Failure(last_error_hresult());
  }
  // GetIconInfo hands over copies of both bitmaps; they are ours to delete.
  const UniqueBitmap mask(parts.hbmMask);
  const UniqueBitmap colour(parts.hbmColor);
  if (!colour) {
    return result::Failure(MONOCHROME_NOT_SUPPORTED);
  }
  auto pixels = read_bitmap(colour.get(), width, height);
  if (!pixels) {
    return result::Failure(pixels.error());
  }
  std::vector<std::uint8_t>& bgra = *pixels;
  bool has_alpha = false;
  // The image counts as having alpha when any alpha byte is non-zero; a 32×32 icon gives 4096
  // bytes, of which the 1024 at indices 3, 7, 11 and so on are checked.
  for (std::size_t alpha = 3; alpha < bgra.size(); alpha += 4) {
    has_alpha = has_alpha || bgra[alpha] != 0;
  }
  if (!has_alpha) {
    // No alpha channel: the mask says which pixels show (mask 0) and which do not.
    const auto mask_pixels = read_bitmap(mask.get(), width, height);
    if (!mask_pixels) {
      return result::Failure(mask_pixels.error());
    }
    // The mask is read as 32-bit pixels too, and a first byte of 0 marks a pixel that shows, which
    // becomes opaque.
    const std::size_t count = std::min(bgra.size(), mask_pixels->size()) / 4;
    for (std::size_t pixel = 0; pixel < count; ++pixel) {
      bgra[pixel * 4 + 3] = (*mask_pixels)[pixel * 4] == 0 ? 255 : 0;
    }
  }
  // GetDIBits gave BGRA; swapping bytes 0 and 2 of each pixel makes RGBA in place.
  for (std::size_t pixel = 0; pixel + 3 < bgra.size(); pixel += 4) {
    std::swap(bgra[pixel], bgra[pixel + 2]);
  }
  return RgbaImage{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                   std::move(bgra)};
}

UniqueIcon create_icon(const RgbaImage& image) {
  const auto width = static_cast<LONG>(image.width);
  const auto height = static_cast<LONG>(image.height);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  const UniqueBitmap colour(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  // An image whose byte count is not width × height × 4 is refused: a 16×16 image must carry
  // exactly 1024 bytes.
  if (!colour || bits == nullptr || image.rgba.size() != image.width * image.height * 4) {
    return {};
  }
  auto* bgra = static_cast<std::uint8_t*>(bits);
  for (std::size_t index = 0; index < image.rgba.size(); index += 4) {
    bgra[index] = image.rgba[index + 2];
    bgra[index + 1] = image.rgba[index + 1];
    bgra[index + 2] = image.rgba[index];
    bgra[index + 3] = image.rgba[index + 3];
  }
  // The colour image carries the alpha; an all-zero mask keeps every pixel in.
  const std::vector<std::uint8_t> mask_bits(
      static_cast<std::size_t>((width + 15) / 16 * 2) * static_cast<std::size_t>(height), 0);
  // Monochrome bitmap rows are padded to a multiple of 16 bits: a 32-pixel-wide icon needs (32 +
  // 15) / 16 × 2 = 4 bytes per row, so 128 bytes for 32 rows.
  const UniqueBitmap mask(CreateBitmap(width, height, 1, 1, mask_bits.data()));
  if (!mask) {
    return {};
  }
  ICONINFO parts{};
  parts.fIcon = TRUE;
  parts.hbmMask = mask.get();
  parts.hbmColor = colour.get();
  // The icon keeps copies of the bitmaps; ours go when this returns.
  return UniqueIcon(CreateIconIndirect(&parts));
}

}  // namespace shell::win32
