// One planned window: a GtkWindow holding a column of bars (find, permission requests, a hung
// page) above a WebKitWebView, wired to the shell's core. The window connects every signal of its
// window and web view in one place and hands the events to its helpers' plain methods; it alone
// tracks the web view's end and tells the helpers.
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
#include "hang_bar.hpp"
#include "input_targets.hpp"
#include "load_watch.hpp"
#include "main_frame_decisions.hpp"
#include "page_permissions.hpp"
#include "permission_prompt.hpp"
#include "print_dialog.hpp"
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
  static void on_load_changed(WebKitWebView* web_view, WebKitLoadEvent event, gpointer self);
  static void on_resource_load_started(WebKitWebView* web_view, WebKitWebResource* resource,
                                       WebKitURIRequest* request, gpointer self);
  static void on_web_process_terminated(WebKitWebView* web_view,
                                        WebKitWebProcessTerminationReason reason, gpointer self);
  static void on_responsive_changed(GObject* web_view, GParamSpec* property, gpointer self);
  static gboolean on_hang_check(gpointer self);
  static gboolean on_permission_request(WebKitWebView* web_view, WebKitPermissionRequest* request,
                                        gpointer self);
  static gboolean on_query_permission_state(WebKitWebView* web_view,
                                            WebKitPermissionStateQuery* query, gpointer self);
  static gboolean on_show_notification(WebKitWebView* web_view, WebKitNotification* notification,
                                       gpointer self);
  static void on_found_text(WebKitFindController* controller, guint match_count, gpointer self);
  static void on_failed_to_find_text(WebKitFindController* controller, gpointer self);
  static gboolean reload_after_termination(gpointer self);
  static void on_close(WebKitWebView* web_view, gpointer self);
  static gboolean on_enter_full_screen(WebKitWebView* web_view, gpointer self);
  static gboolean on_leave_full_screen(WebKitWebView* web_view, gpointer self);
  static void on_web_view_destroyed(GtkWidget* widget, gpointer self);
  static gboolean on_user_message(WebKitWebView* web_view, WebKitUserMessage* message,
                                  gpointer self);
  static gboolean on_key_press(GtkWidget* widget, GdkEventKey* event, gpointer self);
  static void on_window_active_changed(GObject* window, GParamSpec* property, gpointer self);
  static gboolean on_mouse_button(GtkWidget* widget, GdkEventButton* event, gpointer self);
  static gboolean on_touch(GtkWidget* widget, GdkEvent* event, gpointer self);
  static gboolean on_page_key_press(GtkWidget* widget, GdkEventKey* event, gpointer self);
  static gboolean on_print(WebKitWebView* web_view, WebKitPrintOperation* operation, gpointer self);
  static void on_action(GSimpleAction* action, GVariant* parameter, gpointer self);
  static void on_show_site_permissions(GSimpleAction* action, GVariant* parameter, gpointer self);
  static gboolean on_context_menu(WebKitWebView* web_view, WebKitContextMenu* menu, GdkEvent* event,
                                  WebKitHitTestResult* hit, gpointer self);

  /// The window's browser actions ("win.reload", ...), bound to their keys in `application`.
  void add_browser_actions(GtkApplication* application, BrowserKeyOptions options);
  /// Decides a main-frame navigation to `target` with the application's hooks; a refusal hands
  /// the target off when the window's life permits it.
  bool decide_navigation(std::string_view target);
  /// The program's own check of the main frame (the second line): whether it may show or go on
  /// loading `uri`, its address at a load event or of its main resource's response.
  bool main_frame_may_show(const char* uri);
  /// Carries out a browser action.
  void perform(BrowserAction action);
  /// Carries out what the window's life decided about a hung page.
  void apply(const HangDecision& decision);

  std::shared_ptr<App> app_;
  std::string label_;
  std::string start_url_;
  GtkWidget* window_ = nullptr;        // owned by GTK's list of toplevels
  GtkWidget* column_ = nullptr;        // the window's child: bars above, the web view below
  WebKitWebView* web_view_ = nullptr;  // owned by the window; nullptr once destroyed
  GObjectPtr<WebKitUserContentManager> content_manager_;
  // Where the user's input went in the page, which the prompt and print go by.
  std::unique_ptr<InputTargets> input_targets_;
  // Puts the page's permission requests to the user, in a bar at the top of the column.
  std::unique_ptr<PermissionPrompt> permission_prompt_;
  std::shared_ptr<PermissionStore> answers_;  // the profile's, which the prompt keeps too
  std::shared_ptr<DesktopNotifications> notifications_;
  // What becomes of the window: recovering its web view, the hung page, full screen, closing.
  WindowLife life_;
  guint reload_source_ = 0;
  guint hang_check_source_ = 0;  // asks again about a page that still hangs
  GObjectPtr<GSimpleActionGroup> actions_;
  std::unique_ptr<FindBar> find_bar_;  // at the top of the column
  std::unique_ptr<HangBar> hang_bar_;  // at the top of the column
  std::unique_ptr<PrintDialog> print_dialog_;
  std::unique_ptr<LoadWatch> load_watch_;  // time limit, error page, retries
  // The main frame's navigations as both lines have decided them.
  MainFrameDecisions main_frame_decisions_;
  // The address of the last document of the main frame that it may show.
  std::string last_shown_;
};

}  // namespace shell::gtk
