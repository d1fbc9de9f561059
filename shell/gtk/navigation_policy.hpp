// Which navigations of a web view the shell's hooks are asked about, and when: each main-frame
// navigation once, before anything of it is sent; frames' navigations never.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string>
#include <string_view>

#include "gobject_ptr.hpp"

namespace shell::gtk {

class NavigationPolicy {
 public:
  /// Asks the shell's hooks whether the main frame may navigate to `target`.
  using AskHooks = std::function<bool(std::string_view target)>;

  NavigationPolicy(WebKitWebView* web_view, AskHooks ask_hooks);
  ~NavigationPolicy();
  NavigationPolicy(const NavigationPolicy&) = delete;
  NavigationPolicy& operator=(const NavigationPolicy&) = delete;

  /// A navigation action waits for its policy (decide-policy, NAVIGATION_ACTION).
  void decide(WebKitPolicyDecision* decision);

  /// The web process extension sees the main frame start navigating to `target` (or be
  /// redirected there), and asks whether it may go on.
  bool main_frame_navigates(std::string_view target);

 private:
  struct Waiting;
  static void on_frame_count(GObject* web_view, GAsyncResult* result, gpointer waiting);
  void decide_without_frames(WebKitPolicyDecision* decision, std::string target);

  WebKitWebView* web_view_;
  AskHooks ask_hooks_;
  GObjectPtr<GCancellable> cancellable_;
  // The target of the last navigation let through at its policy, which the extension will
  // report once more when the main frame starts it: it is not asked about twice.
  std::string allowed_at_policy_;
};

}  // namespace shell::gtk
