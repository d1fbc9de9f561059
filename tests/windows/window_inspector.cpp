// Inspects and drives the program's window from another process, as the user and the system
// would, printing what a test needs to know as key=value lines:
//   window_inspector main       the program's window: title, client size, outer rectangle, monitor
//                               and its work area, DPI, minimum size (a window's icon cannot be
//                               read from another process under Wine)
//   window_inspector error [title]   the message box titled "Error" (or <title>): whether it has
//                               an owner, its text
//   window_inspector show maximize|minimize|restore
//   window_inspector resize <width> <height>     the outer size, in physical pixels
//   window_inspector move <x> <y>
//   window_inspector activate-other   another window takes the focus, then the program's again
//   window_inspector theme-changed    the system broadcasts that the light/dark setting changed
//   window_inspector close            the user closes the window
//   window_inspector runtime <message> <wparam>   posts to the fake WebView2 runtime's task window
//   window_inspector close-then-runtime <message> <wparam>   the user closes the window, and the
//                               fake runtime's message is queued behind the close
//   window_inspector prompt           the hung-page prompt (a dialog titled "Vantrel"): its owner,
//                               whether that is the program's window, its texts and buttons
//   window_inspector press <button>   presses the prompt's button of that text
// Exits 1 when the window is not there.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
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

std::wstring wide(const char* text) {
  const int length = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
  std::wstring converted(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text, -1, converted.data(), length);
  converted.resize(static_cast<std::size_t>(length > 0 ? length - 1 : 0));  // the terminator
  return converted;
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
  const UINT dpi = GetDpiForWindow(window);
  RECT minimum{0, 0, MulDiv(900, static_cast<int>(dpi), 96),
               MulDiv(600, static_cast<int>(dpi), 96)};
  AdjustWindowRectExForDpi(&minimum, static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE)),
                           FALSE, 0, dpi);
  std::printf("title=%s\n", utf8(text_of(window)).c_str());
  std::printf("client=%ldx%ld\n", client.right, client.bottom);
  std::printf("outer=%ld,%ld,%ldx%ld\n", outer.left, outer.top, outer.right - outer.left,
              outer.bottom - outer.top);
  std::printf("monitor=%ld,%ld,%ldx%ld\n", monitor.rcMonitor.left, monitor.rcMonitor.top,
              monitor.rcMonitor.right - monitor.rcMonitor.left,
              monitor.rcMonitor.bottom - monitor.rcMonitor.top);
  std::printf("work=%ld,%ld,%ldx%ld\n", monitor.rcWork.left, monitor.rcWork.top,
              monitor.rcWork.right - monitor.rcWork.left,
              monitor.rcWork.bottom - monitor.rcWork.top);
  std::printf("dpi=%u\n", GetDpiForWindow(window));
  std::printf("state=%s\n", IsIconic(window) != FALSE   ? "minimized"
                            : IsZoomed(window) != FALSE ? "maximized"
                                                        : "normal");
  std::printf("min_track=%ldx%ld\n", limits.ptMinTrackSize.x, limits.ptMinTrackSize.y);
  const auto style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
  std::printf("caption=%d\nframe=%d\n", (style & WS_CAPTION) == WS_CAPTION ? 1 : 0,
              (style & WS_THICKFRAME) != 0 ? 1 : 0);
  std::printf("enabled=%d\n", IsWindowEnabled(window) != FALSE ? 1 : 0);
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

int inspect_message_box(const std::wstring& title) {
  HWND box = FindWindowW(L"#32770", title.c_str());
  if (box == nullptr) {
    return 1;
  }
  std::printf("owner=%d\n", GetWindow(box, GW_OWNER) != nullptr ? 1 : 0);
  EnumChildWindows(box, &print_static_text, 0);
  return 0;
}

HWND program_window() {
  return FindWindowW(L"VantrelWindow", nullptr);
}

HWND hang_prompt() {
  HWND prompt = FindWindowW(L"#32770", L"Vantrel");
  return prompt != nullptr && IsWindowVisible(prompt) != FALSE ? prompt : nullptr;
}

BOOL CALLBACK print_control(HWND child, LPARAM /*unused*/) {
  wchar_t class_name[64] = {};
  GetClassNameW(child, class_name, 64);
  const std::wstring text = text_of(child);
  if (!text.empty() && IsWindowVisible(child) != FALSE) {
    std::printf("%s=%s\n", std::wcscmp(class_name, L"Button") == 0 ? "button" : "text",
                utf8(text).c_str());
  }
  return TRUE;
}

int inspect_prompt() {
  HWND prompt = hang_prompt();
  if (prompt == nullptr) {
    return 1;
  }
  HWND owner = GetWindow(prompt, GW_OWNER);
  std::printf("owned_by_program=%d\n", owner != nullptr && owner == program_window() ? 1 : 0);
  EnumChildWindows(prompt, &print_control, 0);
  return 0;
}

struct ButtonSearch {
  std::wstring text;
  HWND found = nullptr;
};

BOOL CALLBACK find_button(HWND child, LPARAM search_address) {
  auto& search = *reinterpret_cast<ButtonSearch*>(search_address);
  wchar_t class_name[64] = {};
  GetClassNameW(child, class_name, 64);
  if (std::wcscmp(class_name, L"Button") == 0 && text_of(child) == search.text) {
    search.found = child;
    return FALSE;
  }
  return TRUE;
}

int press(const std::wstring& text) {
  HWND prompt = hang_prompt();
  if (prompt == nullptr) {
    return 1;
  }
  ButtonSearch search{text};
  EnumChildWindows(prompt, &find_button, reinterpret_cast<LPARAM>(&search));
  if (search.found == nullptr) {
    return 1;
  }
  // As a click on the button tells the dialog.
  PostMessageW(prompt, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(search.found), BN_CLICKED),
               reinterpret_cast<LPARAM>(search.found));
  return 0;
}

// Another top-level window of this process takes the focus for a moment, as when the user
// switches to another program, and then the program's window is activated again.
int activate_other(HWND window) {
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = &DefWindowProcW;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = L"VantrelTestOtherWindow";
  RegisterClassExW(&window_class);
  HWND other = CreateWindowExW(0, window_class.lpszClassName, L"Other", WS_OVERLAPPEDWINDOW, 10, 10,
                               300, 200, nullptr, nullptr, window_class.hInstance, nullptr);
  ShowWindow(other, SW_SHOWNORMAL);
  SetForegroundWindow(other);
  const auto pump = [](DWORD milliseconds) {
    const ULONGLONG until = GetTickCount64() + milliseconds;
    while (GetTickCount64() < until) {
      MSG message{};
      while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE) != FALSE) {
        DispatchMessageW(&message);
      }
      Sleep(10);
    }
  };
  pump(300);
  const bool other_was_active = GetForegroundWindow() == other;
  SetForegroundWindow(window);
  pump(300);
  std::printf("other_was_active=%d\nactive_again=%d\n", other_was_active ? 1 : 0,
              GetForegroundWindow() == window ? 1 : 0);
  DestroyWindow(other);
  return 0;
}

int drive(HWND window, int argc, char** argv) {
  const std::string action = argv[1];
  const auto number = [&](int index) { return index < argc ? std::atoi(argv[index]) : 0; };
  if (action == "show") {
    const std::string how = argc > 2 ? argv[2] : "";
    const int command = how == "maximize"   ? SW_MAXIMIZE
                        : how == "minimize" ? SW_MINIMIZE
                                            : SW_RESTORE;
    ShowWindow(window, command);
  } else if (action == "resize") {
    SetWindowPos(window, nullptr, 0, 0, number(2), number(3), SWP_NOMOVE | SWP_NOZORDER);
  } else if (action == "move") {
    SetWindowPos(window, nullptr, number(2), number(3), 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  } else if (action == "activate-other") {
    return activate_other(window);
  } else if (action == "theme-changed") {
    DWORD_PTR result = 0;
    SendMessageTimeoutW(HWND_BROADCAST, WM_SETTINGCHANGE, 0,
                        reinterpret_cast<LPARAM>(L"ImmersiveColorSet"), SMTO_ABORTIFHUNG, 2000,
                        &result);
  } else if (action == "close") {
    PostMessageW(window, WM_CLOSE, 0, 0);
  } else if (action == "close-then-runtime") {
    HWND tasks = FindWindowExW(HWND_MESSAGE, nullptr, L"VantrelFakeWebView2Tasks", nullptr);
    if (tasks == nullptr) {
      return 1;
    }
    PostMessageW(window, WM_CLOSE, 0, 0);
    PostMessageW(tasks, WM_APP + static_cast<UINT>(number(2)), static_cast<WPARAM>(number(3)), 0);
  } else if (action == "runtime") {
    HWND tasks = FindWindowExW(HWND_MESSAGE, nullptr, L"VantrelFakeWebView2Tasks", nullptr);
    if (tasks == nullptr) {
      return 1;
    }
    PostMessageW(tasks, WM_APP + static_cast<UINT>(number(2)), static_cast<WPARAM>(number(3)), 0);
  } else {
    return 2;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Physical pixels, as the program (which handles DPI itself) sees them.
  SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  if (argc == 2 && std::strcmp(argv[1], "main") == 0) {
    return inspect_main();
  }
  if (argc == 2 && std::strcmp(argv[1], "error") == 0) {
    return inspect_message_box(L"Error");
  }
  if (argc == 3 && std::strcmp(argv[1], "error") == 0) {
    return inspect_message_box(wide(argv[2]));
  }
  if (argc == 2 && std::strcmp(argv[1], "prompt") == 0) {
    return inspect_prompt();
  }
  if (argc == 3 && std::strcmp(argv[1], "press") == 0) {
    return press(wide(argv[2]));
  }
  if (argc >= 2) {
    HWND window = program_window();
    if (window == nullptr) {
      return 1;
    }
    const int status = drive(window, argc, argv);
    if (status != 2) {
      return status;
    }
  }
  std::fprintf(stderr, "usage: see the comment at the top of window_inspector.cpp\n");
  return 2;
}
