// The WebView2 web view of one window: its environment, controller, settings, handlers and page
// scripts, created from the window's plan in the order the shell guarantees.
#pragma once

#include <windows.h>

#include <WebView2.h>

#include <functional>
#include <memory>
#include <string>

#include "handles.hpp"
#include "shell/app.hpp"
#include "window_plan.hpp"

namespace shell::win32 {

class WebViewHost {
 public:
  /// Called when the page enters (true) or leaves (false) full screen.
  using FullScreenChanged = std::function<void(bool full_screen)>;

  /// Starts creating the web view of `plan` inside `host`; creation finishes asynchronously on
  /// the UI thread. No WebView2 runtime: the user is told so in a message box, then the failure
  /// is fatal, as is any other failure to create the web view.
  static std::unique_ptr<WebViewHost> start(std::shared_ptr<App> app, const WindowPlan& plan,
                                            HWND host, FullScreenChanged on_full_screen_changed);

  ~WebViewHost();
  WebViewHost(const WebViewHost&) = delete;
  WebViewHost& operator=(const WebViewHost&) = delete;

  /// Fits the web view to `bounds`, in the host window's client coordinates.
  void resize(const RECT& bounds);

 private:
  WebViewHost(std::shared_ptr<App> app, const WindowPlan& plan, HWND host,
              FullScreenChanged on_full_screen_changed);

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
  const WindowPlan& plan_;  // owned by the window, which owns this host
  HWND host_;
  FullScreenChanged on_full_screen_changed_;
  ComPtr<ICoreWebView2Environment> environment_;
  ComPtr<ICoreWebView2Controller> controller_;
  ComPtr<ICoreWebView2> web_view_;
  RECT bounds_{};
};

}  // namespace shell::win32
