// The permission bar of one window: every permission request of the window's pages is put to the
// user in a bar across the top of the window, one request at a time, unless the user answered the
// same question for the same origin earlier in the session.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <deque>
#include <memory>

#include "gobject_ptr.hpp"
#include "permission_store.hpp"

namespace shell::gtk {

class PermissionPrompt {
 public:
  /// Packs the (hidden) bar at the start of `column` and starts answering `web_view`'s permission
  /// requests and permission state queries with the user's answers, kept in `store`.
  PermissionPrompt(GtkWindow* window, GtkBox* column, WebKitWebView* web_view,
                   std::shared_ptr<PermissionStore> store);
  /// Blocks whatever still waits for an answer.
  ~PermissionPrompt();
  PermissionPrompt(const PermissionPrompt&) = delete;
  PermissionPrompt& operator=(const PermissionPrompt&) = delete;

 private:
  struct Waiting {
    GObjectPtr<WebKitPermissionRequest> request;
    url::Origin origin;
    RequestedPermissions permissions;
  };

  static gboolean on_permission_request(WebKitWebView* web_view, WebKitPermissionRequest* request,
                                        gpointer self);
  static gboolean on_query_permission_state(WebKitWebView* web_view,
                                            WebKitPermissionStateQuery* query, gpointer self);
  static void on_load_changed(WebKitWebView* web_view, WebKitLoadEvent event, gpointer self);
  static void on_web_view_destroyed(GtkWidget* widget, gpointer self);
  static void on_response(GtkInfoBar* bar, gint response, gpointer self);
  static gboolean on_key_press(GtkWidget* window, GdkEventKey* event, gpointer self);

  /// Answers the request on show with the user's choice and remembers it for its origin.
  void answer_shown(bool granted);
  /// Blocks every waiting request without remembering anything: the user never answered.
  void block_all_unanswered();
  /// Answers the waiting requests that earlier answers decide, then shows the first one left.
  void settle_waiting();
  /// Puts the first waiting request's question in the bar, or hides the bar when none waits.
  void show_first();

  std::shared_ptr<PermissionStore> store_;
  GObjectPtr<GtkWindow> window_;
  GObjectPtr<GtkWidget> bar_;
  GtkLabel* question_ = nullptr;       // owned by the bar
  WebKitWebView* web_view_ = nullptr;  // owned by the window; nullptr once destroyed
  std::deque<Waiting> waiting_;        // the first one is on show
};

}  // namespace shell::gtk
