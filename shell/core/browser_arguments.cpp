#include "browser_arguments.hpp"

#include <cstdint>
#include <optional>
#include <string_view>

#include "url/origin.hpp"

namespace shell {
namespace {

/// The pop-up mini menu on text selection, the same menu in PDF documents, and SmartScreen's
/// reputation check of pages and downloads.
constexpr std::string_view DISABLED_FEATURES =
    "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection";
/// Autoplay is always on in the shell's defaults: media may start with sound without a click.
constexpr std::string_view AUTOPLAY_POLICY = " --autoplay-policy=no-user-gesture-required";

constexpr std::string_view HTTP_PROXY_SWITCH = " --proxy-server=http://";
constexpr std::string_view SOCKS5_PROXY_SWITCH = " --proxy-server=socks5://";

result::Result<std::string, std::string> proxy_argument(const url::Url& proxy) {
  std::string_view proxy_switch;
  if (proxy.scheme() == "http") {
    proxy_switch = HTTP_PROXY_SWITCH;
  } else if (proxy.scheme() == "socks5") {
    proxy_switch = SOCKS5_PROXY_SWITCH;
  } else {
    return result::Failure("The proxy URL " + proxy.href() +
                           " has an unsupported scheme; only http and socks5 are supported");
  }
  if (proxy.hostname().empty()) {
    return result::Failure("The proxy URL " + proxy.href() + " has no host");
  }
  // socks5 is not a special scheme, so it has no default port to fall back on.
  const std::optional<std::uint16_t> port =
      proxy.port_number() ? proxy.port_number() : url::default_port(proxy.scheme());
  if (!port) {
    return result::Failure("The proxy URL " + proxy.href() + " has no port");
  }
  std::string argument(proxy_switch);
  argument.append(proxy.hostname()).append(":").append(std::to_string(*port));
  return argument;
}

}  // namespace

result::Result<std::string, std::string> compose_browser_arguments(const WindowConfig& window) {
  if (window.additional_browser_args) {
    return *window.additional_browser_args;
  }
  std::string arguments(DISABLED_FEATURES);
  arguments.append(AUTOPLAY_POLICY);
  if (window.proxy_url) {
    auto proxy = proxy_argument(*window.proxy_url);
    if (!proxy) {
      return result::Failure(proxy.error());
    }
    arguments.append(*proxy);
  }
  return arguments;
}

}  // namespace shell
