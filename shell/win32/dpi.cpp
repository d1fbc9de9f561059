#include "dpi.hpp"

namespace shell::win32 {
namespace {

// From user32 (Windows 10 1607 and 1703) and shcore (8.1), declared here as the system has them.
using SetProcessDpiAwarenessContextFunction = BOOL(WINAPI*)(DPI_AWARENESS_CONTEXT);
using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
using AdjustWindowRectExForDpiFunction = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
using SetProcessDpiAwarenessFunction = HRESULT(WINAPI*)(int);
using GetDpiForMonitorFunction = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
constexpr int PROCESS_PER_MONITOR_DPI_AWARE = 2;
constexpr int MDT_EFFECTIVE_DPI = 0;

/// `name` from the system library `library`, or null where this Windows lacks either. A library
/// loaded here stays loaded, as a library the executable imported would.
template <class Function>
Function system_function(const wchar_t* library, const char* name) {
  HMODULE module = GetModuleHandleW(library);
  if (module == nullptr) {
    module = LoadLibraryExW(library, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  }
  if (module == nullptr) {
    return nullptr;
  }
  // Converting between function pointer types is how GetProcAddress is meant to be used.
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

}  // namespace

void become_dpi_aware() {
  if (const auto set = system_function<SetProcessDpiAwarenessContextFunction>(
          L"user32.dll", "SetProcessDpiAwarenessContext")) {
    // Fails with ERROR_ACCESS_DENIED once the awareness is set: nothing to do then either.
    set(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    return;
  }
  if (const auto set = system_function<SetProcessDpiAwarenessFunction>(L"shcore.dll",
                                                                       "SetProcessDpiAwareness")) {
    set(PROCESS_PER_MONITOR_DPI_AWARE);
    return;
  }
  SetProcessDPIAware();
}

UINT window_dpi(HWND window) {
  if (const auto get = system_function<GetDpiForWindowFunction>(L"user32.dll", "GetDpiForWindow")) {
    return get(window);
  }
  if (const auto get =
          system_function<GetDpiForMonitorFunction>(L"shcore.dll", "GetDpiForMonitor")) {
    UINT x = 0;
    UINT y = 0;
    if (SUCCEEDED(
            get(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), MDT_EFFECTIVE_DPI, &x, &y))) {
      return x;
    }
  }
  // Before 8.1 every monitor has the system's DPI.
  HDC screen = GetDC(nullptr);
  const int dpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSX) : USER_DEFAULT_SCREEN_DPI;
  if (screen != nullptr) {
    ReleaseDC(nullptr, screen);
  }
  return static_cast<UINT>(dpi);
}

RECT outer_rect(RECT client, DWORD style, DWORD ex_style, UINT dpi) {
  if (const auto adjust = system_function<AdjustWindowRectExForDpiFunction>(
          L"user32.dll", "AdjustWindowRectExForDpi")) {
    adjust(&client, style, FALSE, ex_style, dpi);
  } else {
    // The frame of the system's DPI, which is every monitor's before Windows 10.
    AdjustWindowRectEx(&client, style, FALSE, ex_style);
  }
  return client;
}

}  // namespace shell::win32
