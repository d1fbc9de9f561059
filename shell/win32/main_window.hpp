// One planned window: a top-level Win32 window whose client area is filled by a child window
// that hosts the WebView2 controller.
#pragma once

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "handles.hpp"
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
  /// Enters or leaves full screen: the whole monitor, no frame; leaving restores the placement.
  void apply_full_screen(bool full_screen);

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
  WINDOWPLACEMENT placement_before_full_screen_{};
  LONG_PTR style_before_full_screen_ = 0;
};

}  // namespace shell::win32
