#include "decision.hpp"

#include "shell/fatal.hpp"
#include "vantrel/app_address.hpp"

namespace navcheck {

vantrel::GuardDecision guard_decision(const url::Url& target) {
  const auto app_url = url::parse(vantrel::VANTREL_APP_URL);
  if (!app_url) {
    shell::fatal("valid VANTREL_APP_URL", url::describe(app_url.error()));
  }
  return vantrel::decide_navigation(target, *app_url);
}

std::string_view explain(vantrel::GuardDecision decision) {
  switch (decision) {
    case vantrel::GuardDecision::allow:
      return "the application's origin: the web view goes there";
    case vantrel::GuardDecision::refuse:
      return "another origin: the web view stays, nothing opens";
    case vantrel::GuardDecision::refuse_and_open:
      return "another origin: the web view stays, the system's default handler opens it";
  }
  return "";
}

}  // namespace navcheck
