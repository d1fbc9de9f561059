#include "page_bridge_scripts.hpp"

#include "embedded/page_bridge_script.hpp"
#include "embedded/webkit_transport_script.hpp"
#include "embedded/webview2_transport_script.hpp"

namespace shell {

std::string_view bridge_script() {
  return embedded::page_bridge_script_text();
}

std::string_view webkit_transport_script() {
  return embedded::webkit_transport_script_text();
}

std::string_view webview2_transport_script() {
  return embedded::webview2_transport_script_text();
}

}  // namespace shell
