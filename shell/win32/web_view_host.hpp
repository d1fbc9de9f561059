// The WebView2 web view of one window: its environment, controller, settings, handlers and page
// scripts, created in the order the shell guarantees.
#pragma once

#include <windows.h>

#include <WebView2.h>

#include <memory>
#include <string>

#include "handles.hpp"
#include "shell/app.hpp"
#include "shell/config.hpp"

namespace shell::win32 {

class MainWindow;

class WebViewHost {
 public:
  /// Starts creating the web view inside `host`, a child window of `window`; creation finishes
  /// asynchronously on the UI thread. No WebView2 runtime: the user is told so in a message box,
  /// then the failure is fatal, as is any other failure to create the web view.
  static std::unique_ptr<WebViewHost> start(std::shared_ptr<App> app, const WindowConfig& config,
                                            HWND host, MainWindow& window);

  ~WebViewHost();
  WebViewHost(const WebViewHost&) = delete;
  WebViewHost& operator=(const WebViewHost&) = delete;

  /// Fits the web view to `bounds`, in the host window's client coordinates.
  void resize(const RECT& bounds);

 private:
  WebViewHost(std::shared_ptr<App> app, const WindowConfig& config, HWND host, MainWindow& window);

  void create_environment();
  HRESULT on_environment_created(HRESULT status, ICoreWebView2Environment* environment);
  HRESULT on_controller_created(HRESULT status, ICoreWebView2Controller* controller);
  void apply_settings();
  void add_handlers();
  void add_page_scripts();

  HRESULT on_navigation_starting(ICoreWebView2NavigationStartingEventArgs* args);
  HRESULT on_web_message_received(ICoreWebView2* sender,
                                  ICoreWebView2WebMessageReceivedEventArgs* args);
  HRESULT on_window_close_requested();
  static HRESULT on_new_window_requested(ICoreWebView2NewWindowRequestedEventArgs* args);
  static HRESULT on_download_starting(ICoreWebView2DownloadStartingEventArgs* args);
  HRESULT on_contains_full_screen_element_changed(ICoreWebView2* sender);

  std::shared_ptr<App> app_;
  const WindowConfig& config_;
  HWND host_;
  MainWindow& window_;
  WebView core_;
  ComPtr<ICoreWebView2Environment> environment_;
  ComPtr<ICoreWebView2Controller> controller_;
  ComPtr<ICoreWebView2> web_view_;
  RECT bounds_{};
};

}  // namespace shell::win32
