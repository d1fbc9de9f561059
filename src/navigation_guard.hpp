// The navigation guard: keeps the web view on the application's origin and hands refused targets
// that a default handler takes (the `opener` extension's EXTERNAL_SCHEMES) to the system.
#pragma once

#include <cstdint>
#include <string_view>

#include "shell/app.hpp"
#include "url/url.hpp"

namespace vantrel {

/// The guard's decisions, each with its name: X(enumerator, name).
///   allow            the target has the application's origin
///   refuse           another origin, and a scheme that no default handler is given
///   refuse_and_open  another origin; the default handler opens the target instead
#define VANTREL_ENUMERATE_GUARD_DECISIONS(X) \
  X(allow, "allow")                          \
  X(refuse, "refuse")                        \
  X(refuse_and_open, "refuse+open")

enum class GuardDecision : std::uint8_t {
#define VANTREL_ENUMERATOR(enumerator, name) enumerator,
  VANTREL_ENUMERATE_GUARD_DECISIONS(VANTREL_ENUMERATOR)
#undef VANTREL_ENUMERATOR
};

/// "allow", "refuse" or "refuse+open".
std::string_view to_string(GuardDecision decision);

/// What the guard decides for `target` given the parsed application address. Pure.
GuardDecision decide_navigation(const url::Url& target, const url::Url& app_url);

/// The navigation hook of the "vantrel-navigation" extension, against the configuration's
/// frontend source; true lets the navigation proceed. A refused target that a default handler
/// takes is handed off on a blocking worker.
bool allow_navigation(const shell::WebView& web_view, const url::Url& target);

}  // namespace vantrel
