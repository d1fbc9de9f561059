// The navigation guard: keeps the web view on the application's origin and hands refused http,
// https, mailto and tel targets to the system's default handlers.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "shell/app.hpp"
#include "url/url.hpp"

namespace vantrel {

/// The schemes whose refused targets are handed off, compared byte for byte with the parsed scheme.
inline constexpr std::array<std::string_view, 4> EXTERNAL_SCHEMES = {"http", "https", "mailto",
                                                                     "tel"};

enum class GuardDecision : std::uint8_t {
  allow,            // same origin as the application
  refuse,           // another origin, and a scheme we do not hand off
  refuse_and_open,  // another origin; open the target with the default handler instead
};

/// "allow", "refuse" or "refuse+open".
std::string_view to_string(GuardDecision decision);

/// What the guard decides for `target` given the parsed application address. Pure.
GuardDecision decide_navigation(const url::Url& target, const url::Url& app_url);

/// A hand-off to the default handler, run once on a blocking worker.
struct ExternalHandoffJob {
  std::shared_ptr<shell::App> application;  // keeps the application alive until the job ends
  std::string target;                       // the target's serialization
};

/// The navigation hook of the "vantrel-navigation" extension. Parses VANTREL_APP_URL anew on
/// every call; true lets the navigation proceed.
bool allow_navigation(const shell::WebView& web_view, const url::Url& target);

/// allow_navigation against another application address; for tests.
bool allow_navigation_for(std::string_view app_address, const shell::WebView& web_view,
                          const url::Url& target);

/// The job's body: opens the target with the `opener` extension and discards the result.
void open_externally(ExternalHandoffJob job);

}  // namespace vantrel
