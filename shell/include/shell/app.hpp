// The running application: its configuration, its extensions in registration order, its platform
// back end and its blocking workers. Shared by reference count; safe to use from any thread, since
// nothing in it changes after it is built except the blocking pool, which has its own lock.
//
// Back ends reach it through one door per event: decide_navigation for a top-level navigation,
// handle_bridge_message for a page-bridge call. Both take plain values.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "shell/blocking_pool.hpp"
#include "shell/config.hpp"
#include "shell/extension.hpp"

namespace shell {

class Platform;

/// The page a page-bridge message comes from: the label of its window and the URL of the document
/// that sent it. That is the sending frame's own document, which a framed page of another origin
/// does not share with the page around it, and the back end takes it from the web view, never from
/// the message: WebView2 reports it as the message's Source; on Linux the web process extension
/// adds it from the frame that posted.
struct PageContext {
  std::string_view window_label;
  std::string_view page_url;
};

enum class NavigationDecision : std::uint8_t { allow, refuse };

/// Asked once for each hand-off that a navigation hook would make for a refused navigation: true
/// lets it go ahead, false drops it without a word (the navigation is refused all the same). The
/// back end answers from the window's life (WindowLife::take_hand_off). A plain function and its
/// context, valid while the navigation is decided; without a function, every hand-off goes ahead.
struct HandOffPermit {
  bool (*ask)(void* context) = nullptr;
  void* context = nullptr;

  bool take() const { return ask == nullptr || ask(context); }
};

class App : public std::enable_shared_from_this<App> {
 public:
  App(Config config, std::vector<Extension> extensions, std::shared_ptr<Platform> platform);

  const Config& config() const { return config_; }
  const std::vector<Extension>& extensions() const { return extensions_; }
  Platform& platform() const { return *platform_; }

  /// The extension registered under `name`, or nullptr.
  const Extension* find_extension(std::string_view name) const;

  /// The shared pool of blocking workers, created on first use.
  BlockingPool& blocking_pool();

  /// Decides a top-level navigation of the web view in the window labelled `window_label`, with
  /// the target as the web view gives it. A target our parser rejects is refused: where two URL
  /// parsers disagree is exactly where a navigation could slip off the application's origin. A
  /// window the configuration does not declare navigates freely; otherwise the extensions' hooks
  /// are asked in registration order and the first refusal wins.
  /// `permit` is asked before each hand-off a hook makes for this navigation (see HandOffPermit).
  NavigationDecision decide_navigation(std::string_view window_label, std::string_view target,
                                       HandOffPermit permit = {});

  /// Answers one page-bridge message from `page` (see bridge_protocol.hpp) with the reply to send
  /// back. Every call passes the permission check first.
  std::string handle_bridge_message(const PageContext& page, std::string_view message);

  /// The scripts to inject at document start into every frame, in order: the page bridge, then
  /// each extension's page script in registration order. `transport` is the back end's half of
  /// the bridge (how messages reach the native side).
  std::vector<std::string> page_scripts(std::string_view transport) const;

 private:
  Config config_;
  std::vector<Extension> extensions_;
  std::shared_ptr<Platform> platform_;
  std::once_flag pool_created_;
  std::unique_ptr<BlockingPool> blocking_pool_;
};

/// A web view as navigation hooks see it: the window it belongs to and the application that owns
/// it.
class WebView {
 public:
  WebView(std::weak_ptr<App> app, std::string window_label, HandOffPermit permit = {})
      : app_(std::move(app)), window_label_(std::move(window_label)), permit_(permit) {}

  /// A new shared reference to the application, or nullptr once it is gone.
  std::shared_ptr<App> app() const { return app_.lock(); }
  const std::string& window_label() const { return window_label_; }
  /// Whether a hand-off for the navigation being decided may go ahead; asking takes it.
  bool take_hand_off() const { return permit_.take(); }

 private:
  std::weak_ptr<App> app_;
  std::string window_label_;
  HandOffPermit permit_;
};

}  // namespace shell
