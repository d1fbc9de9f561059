// One planned window: a top-level Win32 window whose client area is filled by a child window
// that hosts the WebView2 controller.
#pragma once

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "handles.hpp"
#include "hang_dialog.hpp"
#include "result/result.hpp"
#include "shell/app.hpp"
#include "shell/errors.hpp"
#include "window_life.hpp"
#include "window_plan.hpp"

namespace shell::win32 {

class WebViewHost;
enum class ProcessExit : std::uint8_t;

class MainWindow {
 public:
  /// Creates and shows the window. Its web view is created once the event loop runs, from the
  /// loop, so that a failure there is one of the running application. `windows` is told when the
  /// window is gone, and ends the loop after the last.
  static result::Result<std::unique_ptr<MainWindow>, RunError> create(std::shared_ptr<App> app,
                                                                      WindowPlan plan,
                                                                      WindowSet& windows);

  ~MainWindow();
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  HWND window() const { return window_.get(); }

 private:
  MainWindow(std::shared_ptr<App> app, WindowPlan plan, WindowSet& windows);

  static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT on_message(UINT message, WPARAM wparam, LPARAM lparam);
  void on_create_web_view();
  void on_size();
  void on_activate(WPARAM wparam);
  void on_get_min_max_info(MINMAXINFO& info) const;
  void on_dpi_changed(const RECT& suggested);
  void on_process_exited(ProcessExit exit, const std::string& page);
  void on_full_screen_changed(bool page_full_screen);
  /// Enters or leaves full screen: the whole monitor, no frame; leaving gives back the state
  /// (normal, maximised, snapped), the rectangle and the frame it replaced.
  void apply_full_screen(bool full_screen);
  void on_page_unresponsive();
  void on_hang_prompt();
  void on_hang_timer();
  /// Carries out what the window's life decided about the hung-page prompt.
  void apply(const HangDecision& decision);
  /// The page asked to close its window.
  void on_page_close_requested();

  /// Starts the window's web view on `page`.
  void start_web_view(std::string page);

  /// The outer size for a client area of `width` × `height` logical pixels at the window's DPI.
  SIZE outer_size(double width, double height) const;

  std::shared_ptr<App> app_;
  const WindowPlan plan_;
  const WindowLayout& layout_ = plan_.layout;
  WindowSet& windows_;
  // What becomes of the window: recovering its web view, full screen, closing.
  WindowLife life_{plan_.layout};
  DWORD style_ = 0;
  UniqueIcon icon_;
  UniqueWindow window_;
  HWND host_ = nullptr;  // child of window_, destroyed with it or by the page's close request
  std::unique_ptr<WebViewHost> web_view_;
  // After the browser process ended: the page the new web view starts on.
  std::string restart_page_;
  // What full screen replaced: the frame's styles, the rectangle and whether it was maximised.
  struct Frame {
    LONG_PTR style = 0;
    LONG_PTR ex_style = 0;
    RECT rect{};
    bool maximised = false;
  };
  std::optional<Frame> before_full_screen_;
  HangDialog hang_dialog_;
};

}  // namespace shell::win32
