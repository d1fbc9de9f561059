// One planned window: a GtkWindow whose only child is a WebKitWebView, wired to the shell's
// core.
#pragma once

#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "gobject_ptr.hpp"
#include "shell/app.hpp"
#include "window_plan.hpp"

namespace shell::gtk {

class MainWindow {
 public:
  /// Creates the window, its web view and their wiring, shows the window and starts loading the
  /// start page. `context` is the web-view environment the window's web view runs in.
  static std::unique_ptr<MainWindow> create(std::shared_ptr<App> app, WindowPlan plan,
                                            WebKitWebContext* context);

  ~MainWindow();
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

 private:
  MainWindow(std::shared_ptr<App> app, std::string label);

  static gboolean on_decide_policy(WebKitWebView* web_view, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
  static GtkWidget* on_create(WebKitWebView* web_view, WebKitNavigationAction* action,
                              gpointer self);
  static void on_resource_load_started(WebKitWebView* web_view, WebKitWebResource* resource,
                                       WebKitURIRequest* request, gpointer self);
  static void on_load_changed(WebKitWebView* web_view, WebKitLoadEvent event, gpointer self);
  static gboolean on_load_failed(WebKitWebView* web_view, WebKitLoadEvent event,
                                 const gchar* failing_uri, GError* error, gpointer self);
  static void on_close(WebKitWebView* web_view, gpointer self);
  static void on_web_view_destroyed(GtkWidget* widget, gpointer self);
  static gboolean on_script_message(WebKitUserContentManager* manager, JSCValue* value,
                                    WebKitScriptMessageReply* reply, gpointer self);

  void decide_main_frame_target(WebKitWebView* web_view, std::string target);

  std::shared_ptr<App> app_;
  std::string label_;
  GtkWidget* window_ = nullptr;        // owned by GTK's list of toplevels
  GtkWidget* column_ = nullptr;        // the window's child: bars above, the web view below
  WebKitWebView* web_view_ = nullptr;  // owned by the window; nullptr once destroyed
  GObjectPtr<WebKitUserContentManager> content_manager_;
  // The target of the main-frame load we refused last, so that its cancellation is not shown.
  std::string refused_uri_;
};

}  // namespace shell::gtk
