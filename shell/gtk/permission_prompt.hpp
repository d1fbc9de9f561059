// The permission bar of one window: every permission request of the window's pages is put to the
// user in a bar across the top of the window, one request at a time, unless the user answered the
// same question for the same origin before (the answers are kept in the profile).
//
// Who asks. WebKitGTK's permission requests do not say which frame made them, so the bar goes by
// what the request can be:
// - Pointer lock and clipboard reading are asked for only by a document that has the user's
//   activation: the one the user's input last went to, or a document above it (an input gives
//   every document above its frame activation too). The web process tells, for each input, where
//   it goes, from the browser's own hit test and keyboard focus (input_targets.hpp), which no page
//   can hide its input from. The bar names, and the answer is kept for, the page's origin only when
//   the last input went to the page's own document, and the origin of the frame it went to
//   otherwise: a frame of another origin is never taken for the page, nor given the page's
//   answers. When the page still asks while that frame's input lasts, the question names the
//   frame: the careful side. With no input seen in the document, or none whose place is known,
//   nothing can have asked by right, and the request is refused without a question.
// - Every other kind is asked for by the page's own documents only: WebKit answers a frame of
//   another origin "denied" for notifications itself and refuses its requests for location,
//   camera, microphone, the screen and the like by its permissions policy before anything is asked,
//   unless the page delegated them with the frame's `allow` attribute, when the page, which
//   delegated, is the one asked, as browsers ask the top-level site for delegated permissions.
// The page's origin is that of the web view's URI, which may already name the target of a
// navigation under way; the requests still waiting when the next document commits are blocked.
//
// A page must not be able to get its question answered by input meant for the page: the bar's
// buttons ignore input until the question has been on show for ARMING_DELAY (again after the
// window is activated), they never take the keyboard focus by a click or by Tab (the keyboard gets
// into the bar only by a deliberate F6, see focus_bar()), and the next waiting question comes
// only QUESTION_PAUSE after an answer.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <deque>
#include <memory>
#include <optional>

#include "gobject_ptr.hpp"
#include "input_targets.hpp"
#include "permission_store.hpp"

namespace shell::gtk {

class PermissionPrompt {
 public:
  /// How long a question is on show before its buttons take input. A double click takes up to
  /// 400 ms (GTK's default double-click time), and a user reads the question for longer than
  /// half a second before answering.
  static constexpr std::chrono::milliseconds ARMING_DELAY{500};
  /// How long the bar stays away between an answer and the next question.
  static constexpr std::chrono::milliseconds QUESTION_PAUSE{1000};

  /// Packs the (hidden) bar at the start of `column`; the window then hands it `web_view`'s
  /// permission requests and permission state queries, which it answers with the user's answers,
  /// kept in `store`. `input_targets`, which must outlive the prompt, tells where the user's input
  /// went.
  PermissionPrompt(GtkBox* column, WebKitWebView* web_view, std::shared_ptr<PermissionStore> store,
                   const InputTargets& input_targets);
  /// Blocks whatever still waits for an answer.
  ~PermissionPrompt();
  PermissionPrompt(const PermissionPrompt&) = delete;
  PermissionPrompt& operator=(const PermissionPrompt&) = delete;

  /// For permission-request: puts the request to the user, or answers it as answered before.
  /// Always handled.
  bool request(WebKitPermissionRequest* request);
  /// Whether the page may show a notification now. WebKit gives a web process the notification
  /// answers once, when it starts; an answer the user took back since then holds here.
  bool page_may_notify() const;
  /// Whether the page's web process is stopped until the user answers: WebKit asks for the
  /// clipboard synchronously, so the page stops responding while that question waits, by no
  /// fault of its own.
  bool page_waits_for_answer() const;
  /// For query-permission-state: false when the permission is not one of ours.
  bool query_state(WebKitPermissionStateQuery* query);
  /// A new document replaced the one whose requests wait: they are blocked.
  void page_committed();
  /// The web view is gone: whatever waits is blocked.
  void web_view_gone();
  /// Escape was pressed in the window with `focus` holding the keyboard: blocks the question on
  /// show, unless the keyboard is in a text field of the window's own (the find bar's), whose
  /// Escape closes it. True when it blocked.
  bool escape_pressed(GtkWidget* focus);
  /// The window became active or inactive: once active, the buttons of a question on show ignore
  /// input again for ARMING_DELAY.
  void window_activated(bool active);
  /// Moves the keyboard into the bar, onto "Block", when a question is on show; false otherwise.
  bool focus_bar();

 private:
  struct Waiting {
    GObjectPtr<WebKitPermissionRequest> request;
    url::Origin origin;  // the requester's
    url::Origin page;    // the origin of the page it is in
    RequestedPermissions permissions;
  };

  static void on_response(GtkInfoBar* bar, gint response, gpointer self);
  static gboolean on_armed(gpointer self);
  static gboolean on_pause_over(gpointer self);

  /// The buttons ignore input, and ARMING_DELAY later take it again (when `rearm`).
  void disarm(bool rearm);
  /// Hides the bar; the keyboard goes back to the page if it was in the bar.
  void hide_bar();

  /// Answers the request on show with the user's choice and remembers it for its origin.
  void answer_shown(bool granted);
  /// Blocks every waiting request without remembering anything: the user never answered.
  void block_all_unanswered();
  /// Answers the waiting requests that earlier answers decide, then shows the first one left.
  void settle_waiting();
  /// Puts the first waiting request's question in the bar, or hides the bar when none waits.
  void show_first();

  std::shared_ptr<PermissionStore> store_;
  GObjectPtr<GtkWidget> bar_;
  GtkLabel* question_ = nullptr;  // owned by the bar
  GtkWidget* allow_ = nullptr;    // owned by the bar
  GtkWidget* block_ = nullptr;    // owned by the bar
  guint arming_source_ = 0;
  guint pause_source_ = 0;
  WebKitWebView* web_view_ = nullptr;  // owned by the window; nullptr once destroyed
  std::deque<Waiting> waiting_;        // the first one is on show
  const InputTargets& input_targets_;
};

}  // namespace shell::gtk
