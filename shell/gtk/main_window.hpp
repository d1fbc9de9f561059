// One configured window: a GtkWindow whose only child is a WebKitWebView, wired to the shell's
// core.
#pragma once

#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "gobject_ptr.hpp"
#include "result/result.hpp"
#include "shell/app.hpp"
#include "shell/config.hpp"
#include "shell/errors.hpp"

namespace shell::gtk {

class MainWindow {
 public:
  /// Creates the window, its web view and their wiring, shows the window and starts loading the
  /// start page. `context` is the web-view environment the window's web view runs in.
  static result::Result<std::unique_ptr<MainWindow>, RunError> create(std::shared_ptr<App> app,
                                                                      const WindowConfig& config,
                                                                      WebKitWebContext* context);

  ~MainWindow();
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

 private:
  MainWindow(std::shared_ptr<App> app, const WindowConfig& config);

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

  std::shared_ptr<App> app_;
  WebView core_;
  GtkWidget* window_ = nullptr;        // owned by GTK's list of toplevels
  WebKitWebView* web_view_ = nullptr;  // owned by the window; nullptr once destroyed
  GObjectPtr<WebKitUserContentManager> content_manager_;
  // The target of the main-frame load we refused last, so that its cancellation is not shown.
  std::string refused_uri_;
};

}  // namespace shell::gtk
