#include "main_window.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "dpi.hpp"
#include "shell/fatal.hpp"
#include "system_theme.hpp"
#include "web_view_host.hpp"
#include "win32_text.hpp"
#include "window_icon.hpp"
#include "window_placement.hpp"

namespace shell::win32 {
namespace {

constexpr const wchar_t* WINDOW_CLASS = L"VantrelWindow";
constexpr const wchar_t* HOST_CLASS = L"VantrelWebViewHost";
// Posted to itself by a new window, so that its web view is created from the running loop, and
// after the web view's browser process ended, so that the web view is made anew from the loop
// rather than from inside its own event.
constexpr UINT CREATE_WEB_VIEW_MESSAGE = WM_APP + 1;
// Posted when the hung-page prompt is to be shown: it waits for the user in a loop of its own,
// which must not run inside the web view's event.
constexpr UINT HANG_PROMPT_MESSAGE = WM_APP + 2;
// After "Wait": the page is judged again when this timer fires.
constexpr UINT_PTR HANG_TIMER = 1;
constexpr double LOGICAL_DPI = USER_DEFAULT_SCREEN_DPI;

HINSTANCE module_instance() {
  return GetModuleHandleW(nullptr);
}

bool register_class(const wchar_t* name, WNDPROC procedure) {
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.style = CS_HREDRAW | CS_VREDRAW;
  window_class.lpfnWndProc = procedure;
  window_class.hInstance = module_instance();
  window_class.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
  window_class.hbrBackground = GetSysColorBrush(COLOR_WINDOW);
  window_class.lpszClassName = name;
  // No icon of the class's own: the window gets the configuration's icon, or none.
  return RegisterClassExW(&window_class) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

DWORD window_style(const WindowLayout& layout) {
  DWORD style = WS_CLIPCHILDREN;
  if (layout.decorations) {
    style |= WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;
    if (layout.resizable) {
      style |= WS_THICKFRAME;
    }
    if (layout.maximizable) {
      style |= WS_MAXIMIZEBOX;
    }
    if (layout.minimizable) {
      style |= WS_MINIMIZEBOX;
    }
  } else {
    style |= WS_POPUP;
  }
  return style;
}

/// Always on top, and without a taskbar button (a tool window has none). Windows keeps no window
/// at the bottom for good, so `always_on_bottom` is GTK's alone.
DWORD extended_window_style(const WindowLayout& layout) {
  DWORD style = 0;
  if (layout.always_on_top) {
    style |= WS_EX_TOPMOST;
  }
  if (layout.skip_taskbar) {
    style |= WS_EX_TOOLWINDOW;
  }
  return style;
}

LRESULT CALLBACK host_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

MainWindow::MainWindow(std::shared_ptr<App> app, WindowPlan plan, WindowSet& windows)
    : app_(std::move(app)),
      plan_(std::move(plan)),
      windows_(windows),
      style_(window_style(layout_)) {}

MainWindow::~MainWindow() {
  web_view_.reset();
  if (window_) {
    SetWindowLongPtrW(window_.get(), GWLP_USERDATA, 0);
  }
}

result::Result<std::unique_ptr<MainWindow>, RunError> MainWindow::create(std::shared_ptr<App> app,
                                                                         WindowPlan plan,
                                                                         WindowSet& windows) {
  if (!register_class(WINDOW_CLASS, &window_procedure) ||
      !register_class(HOST_CLASS, &host_procedure)) {
    return result::Failure(RunError{"the window class could not be registered: " +
                                    describe_win32_error(GetLastError())});
  }
  std::unique_ptr<MainWindow> self(new MainWindow(std::move(app), std::move(plan), windows));
  const WindowLayout& layout = self->layout_;
  const std::wstring title = to_wide(layout.title);
  // Created hidden at a provisional size: the real size depends on the DPI of the monitor the
  // window lands on, which is known only once it exists.
  HWND window = CreateWindowExW(extended_window_style(layout), WINDOW_CLASS, title.c_str(),
                                self->style_, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                CW_USEDEFAULT, nullptr, nullptr, module_instance(), self.get());
  if (window == nullptr) {
    return result::Failure(
        RunError{"the window could not be created: " + describe_win32_error(GetLastError())});
  }
  self->window_.reset(window);
  windows.created(self->plan_.label);
  self->host_ = CreateWindowExW(0, HOST_CLASS, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0,
                                0, 0, window, nullptr, module_instance(), nullptr);
  if (self->host_ == nullptr) {
    return result::Failure(RunError{"the web view's host window could not be created: " +
                                    describe_win32_error(GetLastError())});
  }

  if (const auto& image = self->app_->config().default_window_icon) {
    self->icon_ = create_icon(*image);
    if (self->icon_) {
      const auto icon = reinterpret_cast<LPARAM>(self->icon_.get());
      SendMessageW(window, WM_SETICON, ICON_BIG, icon);
      SendMessageW(window, WM_SETICON, ICON_SMALL, icon);
    }
  }

  const SIZE size = self->outer_size(layout.size.width, layout.size.height);
  const WindowPosition& position = layout.position;
  int x = position.x ? static_cast<int>(std::lround(*position.x)) : CW_USEDEFAULT;
  int y = position.y ? static_cast<int>(std::lround(*position.y)) : CW_USEDEFAULT;
  if (!position.x || !position.y) {
    // Centred on the work area of the monitor the window opened on, frame included, with the
    // title bar always on screen.
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &monitor);
    const POINT centred = centred_on_work_area(size, monitor.rcWork);
    if (!position.x) {
      x = centred.x;
    }
    if (!position.y) {
      y = centred.y;
    }
  }
  SetWindowPos(window, nullptr, x, y, size.cx, size.cy, SWP_NOZORDER | SWP_NOACTIVATE);
  self->on_size();
  apply_theme(window, wants_dark_theme(self->plan_.web_view.theme));

  if (layout.visible) {
    ShowWindow(window, layout.maximized ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
    if (layout.focus) {
      SetForegroundWindow(window);
      SetFocus(window);
    }
  }
  if (layout.full_screen) {
    self->apply_full_screen(true);
  }
  PostMessageW(window, CREATE_WEB_VIEW_MESSAGE, 0, 0);
  return self;
}

SIZE MainWindow::outer_size(double width, double height) const {
  const UINT dpi = window_ ? window_dpi(window_.get()) : USER_DEFAULT_SCREEN_DPI;
  const double scale = static_cast<double>(dpi) / LOGICAL_DPI;
  const RECT client{0, 0, static_cast<LONG>(std::lround(width * scale)),
                    static_cast<LONG>(std::lround(height * scale))};
  const RECT rect = outer_rect(client, style_, 0, dpi);
  return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

void MainWindow::on_full_screen_changed(bool page_full_screen) {
  if (const auto full_screen = life_.full_screen_changed(page_full_screen)) {
    apply_full_screen(*full_screen);
  }
}

void MainWindow::apply_full_screen(bool full_screen) {
  HWND window = window_.get();
  if (window == nullptr || full_screen == before_full_screen_.has_value()) {
    return;
  }
  if (full_screen) {
    Frame frame;
    // A maximised window is restored first: full screen is a normal window the size of the
    // monitor, and a window that stayed maximised under it could be neither left nor sized.
    frame.maximised = IsZoomed(window) != FALSE;
    if (frame.maximised) {
      ShowWindow(window, SW_RESTORE);
    }
    frame.style = GetWindowLongPtrW(window, GWL_STYLE);
    frame.ex_style = GetWindowLongPtrW(window, GWL_EXSTYLE);
    GetWindowRect(window, &frame.rect);
    before_full_screen_ = frame;
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor);
    const auto style = static_cast<LONG_PTR>(static_cast<DWORD>(frame.style) &
                                             ~static_cast<DWORD>(WS_OVERLAPPEDWINDOW)) |
                       WS_POPUP;
    const auto ex_style =
        static_cast<LONG_PTR>(static_cast<DWORD>(frame.ex_style) &
                              ~static_cast<DWORD>(WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE |
                                                  WS_EX_CLIENTEDGE | WS_EX_STATICEDGE));
    SetWindowLongPtrW(window, GWL_STYLE, style);
    SetWindowLongPtrW(window, GWL_EXSTYLE, ex_style);
    const RECT& area = monitor.rcMonitor;
    SetWindowPos(window, HWND_TOP, area.left, area.top, area.right - area.left,
                 area.bottom - area.top, SWP_FRAMECHANGED | SWP_NOOWNERZORDER);
  } else {
    const Frame frame = *std::exchange(before_full_screen_, std::nullopt);
    SetWindowLongPtrW(window, GWL_STYLE, frame.style);
    SetWindowLongPtrW(window, GWL_EXSTYLE, frame.ex_style);
    // The rectangle it had, snapped to half the screen or not, and then the maximised state,
    // whose restore rectangle is that one.
    const RECT& rect = frame.rect;
    SetWindowPos(window, nullptr, rect.left, rect.top, rect.right - rect.left,
                 rect.bottom - rect.top, SWP_FRAMECHANGED | SWP_NOZORDER | SWP_NOOWNERZORDER);
    if (frame.maximised) {
      ShowWindow(window, SW_MAXIMIZE);
    }
  }
}

LRESULT CALLBACK MainWindow::window_procedure(HWND window, UINT message, WPARAM wparam,
                                              LPARAM lparam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  // Messages sent during CreateWindowExW, before create() has taken the handle, get the defaults.
  if (self == nullptr || self->window_.get() != window) {
    return DefWindowProcW(window, message, wparam, lparam);
  }
  return self->on_message(message, wparam, lparam);
}

LRESULT MainWindow::on_message(UINT message, WPARAM wparam, LPARAM lparam) {
  HWND window = window_.get();
  switch (message) {
    case CREATE_WEB_VIEW_MESSAGE:
      on_create_web_view();
      return 0;
    case HANG_PROMPT_MESSAGE:
      on_hang_prompt();
      return 0;
    case WM_TIMER:
      if (wparam == HANG_TIMER) {
        on_hang_timer();
        return 0;
      }
      return DefWindowProcW(window, message, wparam, lparam);
    case WM_CLOSE:
      if (life_.close_requested(CloseSource::user) == CloseAction::close_window) {
        DestroyWindow(window);
      }
      return 0;
    case WM_SIZE:
      on_size();
      return 0;
    case WM_MOVE:
      if (web_view_) {
        web_view_->parent_moved();
      }
      return 0;
    case WM_ACTIVATE:
      on_activate(wparam);
      return 0;
    case WM_SETFOCUS:
      // The web view is the window's only content: the focus belongs in the page.
      if (web_view_) {
        web_view_->focus();
      }
      return 0;
    case WM_SETTINGCHANGE:
      if (is_theme_change(lparam)) {
        apply_theme(window, wants_dark_theme(plan_.web_view.theme));
      }
      return DefWindowProcW(window, message, wparam, lparam);
    case WM_GETMINMAXINFO:
      on_get_min_max_info(*reinterpret_cast<MINMAXINFO*>(lparam));
      return 0;
    case WM_DPICHANGED:
      on_dpi_changed(*reinterpret_cast<const RECT*>(lparam));
      return 0;
    case WM_DESTROY:
      // The window is gone; so is its web view, whose controller is closed before the host
      // window goes. The last window ends the loop.
      KillTimer(window, HANG_TIMER);
      hang_dialog_.dismiss();
      web_view_.reset();
      window_.release_ownership();
      SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      if (const auto status = windows_.destroyed(plan_.label)) {
        PostQuitMessage(*status);
      }
      return 0;
    default:
      return DefWindowProcW(window, message, wparam, lparam);
  }
}

void MainWindow::on_create_web_view() {
  if (IsWindow(host_) == FALSE) {
    return;  // the page closed its window before
  }
  if (!web_view_) {
    start_web_view(plan_.start_url);
    if (layout_.focus) {
      web_view_->focus();
    }
  } else if (!restart_page_.empty()) {
    // The browser process ended: the old web view goes and a new one takes its place, made the
    // same way, on the page the old one showed.
    const bool had_focus = GetActiveWindow() == window_.get();
    web_view_.reset();
    start_web_view(std::exchange(restart_page_, std::string()));
    if (had_focus) {
      web_view_->focus();
    }
  }
}

void MainWindow::start_web_view(std::string page) {
  web_view_ = WebViewHost::start(
      app_, plan_, std::move(page), host_,
      WebViewHost::Events{
          .full_screen_changed = [this](bool full_screen) { on_full_screen_changed(full_screen); },
          .process_exited = [this](ProcessExit exit,
                                   const std::string& shown) { on_process_exited(exit, shown); },
          .page_unresponsive = [this] { on_page_unresponsive(); },
          .page_responsive = [this] { apply(life_.page_responsive()); },
          .close_requested = [this] { on_page_close_requested(); },
          .life = &life_,
      });
  on_size();
}

void MainWindow::on_process_exited(ProcessExit exit, const std::string& page) {
  const char* why = exit == ProcessExit::renderer ? "the renderer ended" : "the browser ended";
  if (const auto report = life_.web_process_ended(WindowLife::Clock::now(), why)) {
    fatal(report->message, report->description);
  }
  // A prompt about the page that ended means nothing for the next one.
  if (!life_.hang_prompt_shown()) {
    KillTimer(window_.get(), HANG_TIMER);
    hang_dialog_.dismiss();
  }
  if (exit == ProcessExit::renderer) {
    web_view_->reload();
  } else {
    restart_page_ = page;
    PostMessageW(window_.get(), CREATE_WEB_VIEW_MESSAGE, 0, 0);
  }
}

void MainWindow::on_page_close_requested() {
  if (life_.close_requested(CloseSource::page) == CloseAction::remove_web_view) {
    // The page goes, and the web view's processes with it; the window stays, empty, until the
    // user closes it.
    web_view_->close();
    DestroyWindow(host_);
  } else {
    DestroyWindow(window_.get());
  }
}

void MainWindow::on_page_unresponsive() {
  apply(life_.page_unresponsive(WindowLife::Clock::now()));
}

void MainWindow::apply(const HangDecision& decision) {
  HWND window = window_.get();
  if (decision.prompt == HangPrompt::show) {
    PostMessageW(window, HANG_PROMPT_MESSAGE, 0, 0);
  } else if (decision.prompt == HangPrompt::hide) {
    hang_dialog_.dismiss();
  }
  if (decision.reload && web_view_) {
    web_view_->reload();
  }
  KillTimer(window, HANG_TIMER);
  if (decision.ask_again_after) {
    const auto milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(*decision.ask_again_after).count();
    SetTimer(window, HANG_TIMER, static_cast<UINT>(std::max<long long>(milliseconds, 1)), nullptr);
  }
}

void MainWindow::on_hang_prompt() {
  if (!life_.hang_prompt_shown()) {
    return;  // the page answered before the prompt came up
  }
  const auto answer =
      hang_dialog_.ask(window_.get(), to_wide(app_->config().identity.product_name));
  if (!window_) {
    return;  // the window was closed under the prompt
  }
  if (answer) {
    apply(life_.hang_answered(*answer, WindowLife::Clock::now()));
  }
}

void MainWindow::on_hang_timer() {
  KillTimer(window_.get(), HANG_TIMER);
  // WebView2 repeats its report while the page hangs; this asks again should it not.
  if (web_view_ && web_view_->unresponsive()) {
    on_page_unresponsive();
  }
}

void MainWindow::on_size() {
  RECT client{};
  GetClientRect(window_.get(), &client);
  if (IsWindow(host_) != FALSE) {
    MoveWindow(host_, 0, 0, client.right, client.bottom, TRUE);
  }
  if (web_view_) {
    // Minimised, the window's client area is empty: the web view hides rather than shrinks.
    const bool minimised = IsIconic(window_.get()) != FALSE;
    web_view_->set_visible(!minimised);
    if (!minimised) {
      web_view_->resize(client);
    }
  }
}

void MainWindow::on_activate(WPARAM wparam) {
  // Activated by a click, Alt+Tab or the task bar: typing goes to the page at once.
  const bool active = LOWORD(wparam) != WA_INACTIVE;
  const bool minimised = HIWORD(wparam) != 0;
  if (active && !minimised && web_view_) {
    web_view_->focus();
  }
}

void MainWindow::on_get_min_max_info(MINMAXINFO& info) const {
  // Windows keeps windows within the screen's size plus a frame unless told otherwise; the window
  // keeps the size it was made with even on a smaller screen, as no limit is configured.
  const SIZE initial = outer_size(layout_.size.width, layout_.size.height);
  info.ptMaxTrackSize.x = std::max(info.ptMaxTrackSize.x, initial.cx);
  info.ptMaxTrackSize.y = std::max(info.ptMaxTrackSize.y, initial.cy);
  const LogicalSize& min_size = layout_.min_size;
  if (min_size.width > 0 || min_size.height > 0) {
    const SIZE minimum = outer_size(min_size.width, min_size.height);
    if (min_size.width > 0) {
      info.ptMinTrackSize.x = minimum.cx;
    }
    if (min_size.height > 0) {
      info.ptMinTrackSize.y = minimum.cy;
    }
  }
  if (layout_.max_width || layout_.max_height) {
    const SIZE maximum = outer_size(layout_.max_width.value_or(0), layout_.max_height.value_or(0));
    if (layout_.max_width) {
      info.ptMaxTrackSize.x = maximum.cx;
    }
    if (layout_.max_height) {
      info.ptMaxTrackSize.y = maximum.cy;
    }
  }
}

void MainWindow::on_dpi_changed(const RECT& suggested) {
  SetWindowPos(window_.get(), nullptr, suggested.left, suggested.top,
               suggested.right - suggested.left, suggested.bottom - suggested.top,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace shell::win32
