/*
 * Holds the application's config, extensions and platform. It finds extensions by name and creates
 * one blocking pool on first use. It also decides whether a window may navigate by parsing the
 * target and asking each extension's on_navigation hook.
 */
#include "shell/app.hpp"

#include <algorithm>
#include <memory>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

#include "platform.hpp"
#include "url/url.hpp"

namespace shell {

App::App(Config config, std::vector<Extension> extensions, std::shared_ptr<Platform> platform)
    : config_(std::move(config)),
      extensions_(std::move(extensions)),
      platform_(std::move(platform)) {}

// With duplicate names the first match wins; the pointer refers into extensions_.
const Extension* App::find_extension(std::string_view name) const {
  const auto found =
      std::find_if(extensions_.begin(), extensions_.end(),
                   [&](const Extension& extension) { return extension.name == name; });
  return found == extensions_.end() ? nullptr : &*found;
}

BlockingPool& App::blocking_pool() {
  // Concurrent first callers create one pool between them. If construction throws, call_once stays
  // unmarked and the next call tries again.
  std::call_once(pool_created_, [this] { blocking_pool_ = std::make_unique<BlockingPool>(); });
  return *blocking_pool_;
}

NavigationDecision App::decide_navigation(std::string_view window_label, std::string_view target,
                                          HandOffPermit permit) {
  // The extension list never changes after build(), so the hooks are read without a lock, and a
  // hook that looks extensions up through the application cannot deadlock against us.
  const auto parsed = url::parse(target);
  if (!parsed) {
    return NavigationDecision::refuse;
  }
  const bool known_window =
      std::any_of(config_.windows.begin(), config_.windows.end(),
                  [&](const WindowConfig& window) { return window.label == window_label; });
  // Labels absent from config_.windows are allowed without consulting any hook.
  if (!known_window) {
    return NavigationDecision::allow;
  }
  // The web view holds only a weak reference, so hooks cannot keep the application alive through
  // it.
  const WebView web_view(weak_from_this(), std::string(window_label), permit);
  for (const Extension& extension : extensions_) {
    // Hooks run in extension order, and the first refusal stops the rest; extensions without a
    // hook are passed over.
    if (extension.on_navigation && !extension.on_navigation(web_view, *parsed)) {
      return NavigationDecision::refuse;
    }
  }
  return NavigationDecision::allow;
}

}  // namespace shell
