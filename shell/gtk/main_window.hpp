// One planned window: a GtkWindow holding a column of bars (find, permission requests) above a
// WebKitWebView, wired to the shell's core.
#pragma once

#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "browser_keys.hpp"
#include "find_bar.hpp"
#include "gobject_ptr.hpp"
#include "load_watch.hpp"
#include "page_permissions.hpp"
#include "permission_prompt.hpp"
#include "shell/app.hpp"
#include "window_life.hpp"
#include "window_plan.hpp"

namespace shell::gtk {

class MainWindow {
 public:
  /// Creates the window, its web view and their wiring, shows the window and starts loading the
  /// start page. `context` is the web-view environment the window's web view runs in.
  static std::unique_ptr<MainWindow> create(std::shared_ptr<App> app, WindowPlan plan,
                                            WebKitWebContext* context,
                                            const PagePermissions& permissions,
                                            GtkApplication* application);

  ~MainWindow();

  GtkWindow* window() const { return GTK_WINDOW(window_); }
  const std::string& label() const { return label_; }
  /// The identifier of the window's page, as the web process knows it; 0 once the page is gone.
  std::uint64_t page_id() const;
  /// Whether the window's main frame may navigate to `target`, as the web process asks.
  bool allows_navigation(std::string_view target);

  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

 private:
  MainWindow(std::shared_ptr<App> app, const WindowPlan& plan);

  static gboolean on_decide_policy(WebKitWebView* web_view, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
  static GtkWidget* on_create(WebKitWebView* web_view, WebKitNavigationAction* action,
                              gpointer self);
  static gboolean on_load_failed(WebKitWebView* web_view, WebKitLoadEvent event,
                                 const gchar* failing_uri, GError* error, gpointer self);
  static void on_web_process_terminated(WebKitWebView* web_view,
                                        WebKitWebProcessTerminationReason reason, gpointer self);
  static gboolean reload_after_termination(gpointer self);
  static void on_close(WebKitWebView* web_view, gpointer self);
  static gboolean on_enter_full_screen(WebKitWebView* web_view, gpointer self);
  static gboolean on_leave_full_screen(WebKitWebView* web_view, gpointer self);
  static void on_web_view_destroyed(GtkWidget* widget, gpointer self);
  static gboolean on_bridge_message(WebKitWebView* web_view, WebKitUserMessage* message,
                                    gpointer self);
  static gboolean on_key_press(GtkWidget* widget, GdkEventKey* event, gpointer self);
  static gboolean on_mouse_button(GtkWidget* widget, GdkEventButton* event, gpointer self);

  /// Carries out a browser key's action; false when there is nothing to act on.
  bool perform(BrowserAction action);

  std::shared_ptr<App> app_;
  std::string label_;
  std::string start_url_;
  GtkWidget* window_ = nullptr;        // owned by GTK's list of toplevels
  GtkWidget* column_ = nullptr;        // the window's child: bars above, the web view below
  WebKitWebView* web_view_ = nullptr;  // owned by the window; nullptr once destroyed
  GObjectPtr<WebKitUserContentManager> content_manager_;
  // Puts the page's permission requests to the user, in a bar at the top of the column.
  std::unique_ptr<PermissionPrompt> permission_prompt_;
  // What becomes of the window: recovering its web view, full screen, closing.
  WindowLife life_;
  guint reload_source_ = 0;
  BrowserKeyOptions browser_keys_;
  std::unique_ptr<FindBar> find_bar_;      // at the top of the column
  std::unique_ptr<LoadWatch> load_watch_;  // time limit, error page, retries
};

}  // namespace shell::gtk
