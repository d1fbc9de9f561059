// The navigation guard's decision for a URL, against the compiled-in application address.
#pragma once

#include <string_view>

#include "navigation_guard.hpp"
#include "url/url.hpp"

namespace navcheck {

vantrel::GuardDecision guard_decision(const url::Url& target);

/// A few words on what the decision means, for people.
std::string_view explain(vantrel::GuardDecision decision);

}  // namespace navcheck
