// The WebView2 web view of one window: its environment, controller, settings, handlers and page
// scripts, created from the window's plan in the order the shell guarantees, and kept in step
// with the window (bounds, visibility, focus, position).
#pragma once

#include <windows.h>

#include <WebView2.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "handles.hpp"
#include "life_token.hpp"
#include "shell/app.hpp"
#include "window_life.hpp"
#include "window_plan.hpp"

namespace shell::win32 {

/// Which of the web view's processes ended.
enum class ProcessExit : std::uint8_t {
  renderer,  // the page's renderer: the web view lives on and can reload the page
  browser,   // the browser process: the whole web view is gone
};

class WebViewHost {
 public:
  /// What the web view tells its window.
  struct Events {
    /// The page entered (true) or left (false) full screen.
    std::function<void(bool full_screen)> full_screen_changed;
    /// A process of the web view ended; `page` is the address of the page it showed.
    std::function<void(ProcessExit exit, const std::string& page)> process_exited;
    /// The page stopped answering (WebView2 says so again every few seconds while it hangs).
    std::function<void()> page_unresponsive;
    /// The page answers again after it was reported unresponsive.
    std::function<void()> page_responsive;
    /// The page asked to close its window (window.close()).
    std::function<void()> close_requested;
    /// The window's life, told of each new document and asked before each hand-off
    /// (WindowLife::take_hand_off); owned by the window, which outlives this host.
    WindowLife* life = nullptr;
  };

  /// Starts creating the web view of `plan` inside `host`, to show `start_url`; creation finishes
  /// asynchronously on the UI thread. No WebView2 runtime: the user is told so in a message box,
  /// then the failure is fatal, as is any failure of a creation step.
  static std::unique_ptr<WebViewHost> start(std::shared_ptr<App> app, const WindowPlan& plan,
                                            std::string start_url, HWND host, Events events);

  ~WebViewHost();
  WebViewHost(const WebViewHost&) = delete;
  WebViewHost& operator=(const WebViewHost&) = delete;

  // Keeping the web view in step with its window. Each is remembered until the controller exists,
  // and a call that fails (while a process of the web view restarts, say) is not an error.

  /// Fits the web view to `bounds`, in the host window's client coordinates.
  void resize(const RECT& bounds);
  /// Hidden while the window is minimised: a hidden child window gets no messages of its own.
  void set_visible(bool visible);
  /// Puts the keyboard focus into the page.
  void focus();
  /// The top-level window moved (WebView2 places its pop-ups and accessibility data by it).
  void parent_moved();
  /// Loads the page it shows again.
  void reload();
  /// Closes the controller, which lets the web view's processes go, and every reference to the
  /// runtime's objects; a creation still under way is closed as soon as it completes. The web
  /// view is gone for good.
  void close();
  bool closed() const { return closed_; }
  /// Whether the page has been reported unresponsive and has not answered since.
  bool unresponsive() const { return probe_pending_; }

 private:
  WebViewHost(std::shared_ptr<App> app, const WindowPlan& plan, std::string start_url, HWND host,
              Events events);

  void create_environment();
  HRESULT on_environment_created(HRESULT status, ICoreWebView2Environment* environment);
  HRESULT on_controller_created(HRESULT status, ICoreWebView2Controller* controller);
  void apply_settings();
  void add_handlers();
  void add_page_scripts();

  HRESULT on_navigation_starting(ICoreWebView2NavigationStartingEventArgs* args);
  HRESULT on_source_changed(ICoreWebView2SourceChangedEventArgs* args);
  HRESULT on_web_message_received(ICoreWebView2WebMessageReceivedEventArgs* args);
  HRESULT on_window_close_requested();
  static HRESULT on_new_window_requested(ICoreWebView2NewWindowRequestedEventArgs* args);
  static HRESULT on_download_starting(ICoreWebView2DownloadStartingEventArgs* args);
  HRESULT on_contains_full_screen_element_changed();
  HRESULT on_process_failed(ICoreWebView2ProcessFailedEventArgs* args);
  HRESULT on_move_focus_requested(ICoreWebView2MoveFocusRequestedEventArgs* args);
  void probe_responsiveness();

  std::shared_ptr<App> app_;
  const WindowPlan& plan_;  // owned by the window, which owns this host
  HWND host_;
  Events events_;
  // The page it shows: the start page at first, then each new address the web view reports.
  std::string page_;
  ComPtr<ICoreWebView2Environment> environment_;
  ComPtr<ICoreWebView2Controller> controller_;
  ComPtr<ICoreWebView2> web_view_;
  RECT bounds_{};
  bool visible_ = true;
  bool wants_focus_ = false;
  bool closed_ = false;
  // A script was sent to a page reported unresponsive and has not completed yet.
  bool probe_pending_ = false;
  // Last, so that the handlers lose their way here first when the host goes.
  Liveness<WebViewHost> life_{*this};
};

}  // namespace shell::win32
