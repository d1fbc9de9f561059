#include "navigation_guard.hpp"

#include <algorithm>
#include <utility>

#include "opener.hpp"
#include "shell/fatal.hpp"
#include "vantrel/app_address.hpp"

namespace vantrel {

std::string_view to_string(GuardDecision decision) {
  switch (decision) {
    case GuardDecision::allow:
      return "allow";
    case GuardDecision::refuse:
      return "refuse";
    case GuardDecision::refuse_and_open:
      return "refuse+open";
  }
  return "refuse";
}

GuardDecision decide_navigation(const url::Url& target, const url::Url& app_url) {
  if (target.origin() == app_url.origin()) {
    return GuardDecision::allow;
  }
  const bool external = std::find(EXTERNAL_SCHEMES.begin(), EXTERNAL_SCHEMES.end(),
                                  target.scheme()) != EXTERNAL_SCHEMES.end();
  return external ? GuardDecision::refuse_and_open : GuardDecision::refuse;
}

bool allow_navigation(const shell::WebView& web_view, const url::Url& target) {
  return allow_navigation_for(VANTREL_APP_URL, web_view, target);
}

bool allow_navigation_for(std::string_view app_address, const shell::WebView& web_view,
                          const url::Url& target) {
  const auto app_url = url::parse(app_address);
  if (!app_url) {
    shell::fatal("valid VANTREL_APP_URL", url::describe(app_url.error()));
  }
  const GuardDecision decision = decide_navigation(target, *app_url);
  if (decision != GuardDecision::refuse_and_open) {
    return decision == GuardDecision::allow;
  }
  ExternalHandoffJob job{web_view.app(), target.href()};
  if (job.application == nullptr) {
    return false;  // the application is shutting down: nothing left to hand the target to
  }
  shell::BlockingPool& pool = job.application->blocking_pool();
  const shell::SubmitResult submitted =
      pool.submit([job = std::move(job)]() mutable { open_externally(std::move(job)); });
  if (submitted.outcome == shell::SubmitOutcome::spawn_failed) {
    shell::fatal("OS can't spawn worker thread", submitted.error.describe());
  }
  return false;
}

void open_externally(ExternalHandoffJob job) {
  (void)shell::opener::open_with_default_handler(*job.application, job.target);
}

}  // namespace vantrel
