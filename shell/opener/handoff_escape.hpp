// What a default handler is given: a URL string that no command line can split or misread.
#pragma once

#include <string>
#include <string_view>

namespace shell::opener {

/// `target` (a URL's serialization) with every byte percent-encoded that a handler's command line
/// could split on or interpret: space, '"', the C0 controls, DEL, '<', '>', '\', '^', '`', '{',
/// '|', '}', and a '%' that does not begin a percent-escape. Those are exactly the ASCII
/// characters outside the URL code points of the WHATWG URL Standard except the syntax's own
/// '#', '[' and ']', so the result is a URL of the same meaning. Everything else, valid
/// percent-escapes included, stays as it is.
///
/// The URL Standard keeps some of these literally in opaque paths ("mailto:a@b.example\" /x");
/// a Windows handler registered as `"handler.exe" "%1"` would otherwise receive what follows a
/// quote as arguments of its own.
std::string escape_for_default_handler(std::string_view target);

}  // namespace shell::opener
