// One file per script (with transport_webkit_script.cpp and transport_webview2_script.cpp), so
// that a program carries only the scripts its back end asks for.
#include "page_bridge_scripts.hpp"

#include "embedded/page_bridge_script.hpp"

namespace shell {

std::string_view bridge_script() {
  return embedded::page_bridge_script_text();
}

}  // namespace shell
