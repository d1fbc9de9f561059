#include "system_theme.hpp"

#include <dwmapi.h>

#include <cwchar>

namespace shell::win32 {
namespace {

// DWMWA_USE_IMMERSIVE_DARK_MODE, named in newer SDKs than mingw-w64's (Windows 10 20H1 and
// later), and the number the same attribute had in Windows 10 1809 to 1909, which refuse 20.
// Older systems refuse both and keep the light frame.
constexpr DWORD USE_IMMERSIVE_DARK_MODE = 20;
constexpr DWORD USE_IMMERSIVE_DARK_MODE_1809 = 19;

}  // namespace

bool wants_dark_theme(const std::optional<Theme>& configured) {
  if (configured) {
    return *configured == Theme::dark;
  }
  DWORD light = 1;
  DWORD size = sizeof light;
  const LSTATUS read = RegGetValueW(
      HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
      L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &light, &size);
  return read == ERROR_SUCCESS && light == 0;
}

void apply_theme(HWND window, bool dark) {
  const BOOL value = dark ? TRUE : FALSE;
  if (FAILED(DwmSetWindowAttribute(window, USE_IMMERSIVE_DARK_MODE, &value, sizeof value))) {
    DwmSetWindowAttribute(window, USE_IMMERSIVE_DARK_MODE_1809, &value, sizeof value);
  }
}

bool is_theme_change(LPARAM lparam) {
  const auto* area = reinterpret_cast<const wchar_t*>(lparam);
  return area != nullptr && std::wcscmp(area, L"ImmersiveColorSet") == 0;
}

}  // namespace shell::win32
