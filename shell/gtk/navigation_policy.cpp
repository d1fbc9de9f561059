#include "navigation_policy.hpp"

#include <memory>
#include <utility>

#include "navigation_protocol.hpp"

namespace shell::gtk {

// How the shell's hooks get to see each main-frame navigation exactly once, before its request.
//
// WebKitGTK asks for a navigation policy for the main frame and for frames alike, and its API
// does not say which frame navigates. So for each navigation action the policy waits while the
// page is asked how many frames it holds (navigation_protocol.hpp). With none, the action can
// only be the main frame's: the hooks decide it there and then, and a refused navigation never
// starts (nothing is sent, nothing is shown, however quickly the page navigates again). With
// frames, the action is let through, and the web process extension asks when it sees the main
// frame start the navigation, before its request leaves (web_extension/navigation_extension.cpp).
// Frames' own navigations thus never reach a hook. Redirects are always the extension's: it sees
// them before their policy does.

struct NavigationPolicy::Waiting {
  NavigationPolicy* policy;
  GObjectPtr<WebKitPolicyDecision> decision;
};

NavigationPolicy::NavigationPolicy(WebKitWebView* web_view, AskHooks ask_hooks)
    : web_view_(web_view),
      ask_hooks_(std::move(ask_hooks)),
      cancellable_(GObjectPtr<GCancellable>::adopt(g_cancellable_new())) {}

NavigationPolicy::~NavigationPolicy() {
  g_cancellable_cancel(cancellable_.get());
}

void NavigationPolicy::decide(WebKitPolicyDecision* decision) {
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const gchar* target = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (webkit_navigation_action_is_redirect(action) != FALSE ||
      g_strcmp0(target, navigation_protocol::REFUSED_URI) == 0) {
    webkit_policy_decision_use(decision);
    return;
  }
  auto* waiting = new Waiting{this, GObjectPtr<WebKitPolicyDecision>::retain(decision)};
  webkit_web_view_send_message_to_page(
      web_view_, webkit_user_message_new(navigation_protocol::FRAME_COUNT_MESSAGE, nullptr),
      cancellable_.get(), &on_frame_count, waiting);
}

void NavigationPolicy::on_frame_count(GObject* web_view, GAsyncResult* result, gpointer data) {
  const std::unique_ptr<Waiting> waiting(static_cast<Waiting*>(data));
  GErrorPtr error;
  const auto reply = GObjectPtr<WebKitUserMessage>::adopt(
      webkit_web_view_send_message_to_page_finish(WEBKIT_WEB_VIEW(web_view), result, error.out()));
  if (g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
    return;  // the window is gone
  }
  GVariant* frames = reply ? webkit_user_message_get_parameters(reply.get()) : nullptr;
  const bool without_frames = frames != nullptr &&
                              g_variant_is_of_type(frames, G_VARIANT_TYPE_UINT32) &&
                              g_variant_get_uint32(frames) == 0;
  WebKitPolicyDecision* decision = waiting->decision.get();
  if (!without_frames) {
    webkit_policy_decision_use(decision);  // the extension asks, should it be the main frame
    return;
  }
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  waiting->policy->decide_without_frames(
      decision, webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)));
}

void NavigationPolicy::decide_without_frames(WebKitPolicyDecision* decision, std::string target) {
  if (ask_hooks_(target)) {
    allowed_at_policy_ = std::move(target);
    webkit_policy_decision_use(decision);
  } else {
    webkit_policy_decision_ignore(decision);
  }
}

bool NavigationPolicy::main_frame_navigates(std::string_view target) {
  if (!allowed_at_policy_.empty() && target == allowed_at_policy_) {
    allowed_at_policy_.clear();
    return true;
  }
  return ask_hooks_(target);
}

}  // namespace shell::gtk
