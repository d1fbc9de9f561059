/*
 * Decides whether the web view may follow a navigation. Targets with the application's origin
 * proceed and all others are refused. A refused target whose scheme is in the opener's external
 * list is also handed to a worker that opens it with the default handler. allow_navigation applies
 * decide_navigation to the configured frontend source.
 */
#include "navigation_guard.hpp"

#include <algorithm>
#include <memory>
#include <utility>

#include "opener.hpp"
#include "shell/fatal.hpp"

namespace vantrel {

std::string_view to_string(GuardDecision decision) {
  switch (decision) {
#define VANTREL_NAME_CASE(enumerator, name) \
  case GuardDecision::enumerator:           \
    return name;
    VANTREL_ENUMERATE_GUARD_DECISIONS(VANTREL_NAME_CASE)
#undef VANTREL_NAME_CASE
  }
  // Reached only for a value outside the enumerators, which is then named as a refusal.
  return "refuse";
}

GuardDecision decide_navigation(const url::Url& target, const url::Url& app_url) {
  if (target.origin() == app_url.origin()) {
    return GuardDecision::allow;
  }
  const auto& schemes = shell::opener::EXTERNAL_SCHEMES;
  const bool external = std::find(schemes.begin(), schemes.end(), target.scheme()) != schemes.end();
  return external ? GuardDecision::refuse_and_open : GuardDecision::refuse;
}

bool allow_navigation(const shell::WebView& web_view, const url::Url& target) {
  std::shared_ptr<shell::App> application = web_view.app();
  if (application == nullptr) {
    return false;  // the application is shutting down: nothing to keep the web view on
  }
  const GuardDecision decision = decide_navigation(target, application->config().frontend_source);
  if (decision != GuardDecision::refuse_and_open) {
    return decision == GuardDecision::allow;
  }
  // Without a worker no refused link could ever open again: that is fatal.
  const auto handed_off = shell::opener::hand_off(web_view, target.href());
  if (!handed_off) {
    shell::fatal("OS can't spawn worker thread", handed_off.error().describe());
  }
  return false;
}

}  // namespace vantrel
