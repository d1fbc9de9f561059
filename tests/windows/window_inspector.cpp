// Prints what a test needs to know about the program's windows, as key=value lines:
//   window_inspector main    the program's window: title, client size, outer rectangle, monitor,
//                            minimum size (a window's icon cannot be read from another process
//                            under Wine)
//   window_inspector error   the message box titled "Error": whether it has an owner, its text
// Exits 1 when the window is not there.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::string utf8(const std::wstring& text) {
  const int length = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), narrow.data(),
                      length, nullptr, nullptr);
  return narrow;
}

std::wstring text_of(HWND window) {
  wchar_t buffer[1024] = {};
  GetWindowTextW(window, buffer, 1024);
  return buffer;
}

int inspect_main() {
  HWND window = FindWindowW(L"VantrelWindow", nullptr);
  // The window exists, hidden, before it has its size and icon; it is done once shown.
  if (window == nullptr || IsWindowVisible(window) == FALSE) {
    return 1;
  }
  RECT client{};
  RECT outer{};
  GetClientRect(window, &client);
  GetWindowRect(window, &outer);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor);
  MINMAXINFO limits{};
  SendMessageW(window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
  RECT minimum{0, 0, 900, 600};
  AdjustWindowRectEx(&minimum, static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE)), FALSE, 0);
  std::printf("title=%s\n", utf8(text_of(window)).c_str());
  std::printf("client=%ldx%ld\n", client.right, client.bottom);
  std::printf("outer=%ld,%ld,%ldx%ld\n", outer.left, outer.top, outer.right - outer.left,
              outer.bottom - outer.top);
  std::printf("monitor=%ld,%ld,%ldx%ld\n", monitor.rcMonitor.left, monitor.rcMonitor.top,
              monitor.rcMonitor.right - monitor.rcMonitor.left,
              monitor.rcMonitor.bottom - monitor.rcMonitor.top);
  std::printf("min_track=%ldx%ld\n", limits.ptMinTrackSize.x, limits.ptMinTrackSize.y);
  std::printf("min_track_expected=%ldx%ld\n", minimum.right - minimum.left,
              minimum.bottom - minimum.top);
  return 0;
}

BOOL CALLBACK print_static_text(HWND child, LPARAM /*unused*/) {
  wchar_t class_name[64] = {};
  GetClassNameW(child, class_name, 64);
  const std::wstring text = text_of(child);
  if (std::wcscmp(class_name, L"Static") == 0 && !text.empty()) {
    std::string escaped;
    for (const char character : utf8(text)) {
      escaped += character == '\n' ? std::string("\\n") : std::string(1, character);
    }
    std::printf("text=%s\n", escaped.c_str());
  }
  return TRUE;
}

int inspect_error() {
  HWND box = FindWindowW(L"#32770", L"Error");
  if (box == nullptr) {
    return 1;
  }
  std::printf("owner=%d\n", GetWindow(box, GW_OWNER) != nullptr ? 1 : 0);
  EnumChildWindows(box, &print_static_text, 0);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "main") == 0) {
    return inspect_main();
  }
  if (argc == 2 && std::strcmp(argv[1], "error") == 0) {
    return inspect_error();
  }
  std::fprintf(stderr, "usage: window_inspector main|error\n");
  return 2;
}
