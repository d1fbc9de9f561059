/*
 * Connects navcheck to the program's own navigation guard: guard_decision judges a parsed target
 * against the configured application address, and explain gives each decision a phrase for the
 * human report.
 */
#include "decision.hpp"

#include "vantrel/config.hpp"

namespace navcheck {

vantrel::GuardDecision guard_decision(const url::Url& target) {
  // The application address as the program's configuration holds it, parsed once.
  static const url::Url app_url = vantrel::create_config().frontend_source;
  return vantrel::decide_navigation(target, app_url);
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
  // Reached only by a value outside the three listed enumerators.
  return "";
}

}  // namespace navcheck
