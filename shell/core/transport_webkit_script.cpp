// The WebKitGTK transport, in a file of its own so that other back ends' programs leave it out.
#include "page_bridge_scripts.hpp"

#include "embedded/webkit_transport_script.hpp"

namespace shell {

std::string_view webkit_transport_script() {
  return embedded::webkit_transport_script_text();
}

}  // namespace shell
