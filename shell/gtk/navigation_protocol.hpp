// What the program and its web process extension say to each other about main-frame navigations.
//
// WebKitGTK asks the program about every navigation, of the main frame and of frames alike,
// without saying which frame navigates. The extension, inside the web content process, knows
// (web_extension/navigation_extension.cpp). So the program lets every navigation through its
// policy, and the extension asks when the main frame navigates, before anything of it is sent:
// Decide(page id, target URI) -> allowed, one synchronous call over a private peer-to-peer D-Bus
// connection, answered on the program's main thread. It is the one way in which a main-frame
// navigation reaches the program's rules.
//
// Before the first Decide, the extension makes sure it reached the program that started it
// (navigation_proof.hpp): Prove(challenge) -> the program key's answer to it. The program, for
// its part, lets in only processes it started.
#pragma once

namespace shell::gtk::navigation_protocol {

inline constexpr const char* OBJECT_PATH = "/com/vantrel/desktop/Navigation";
inline constexpr const char* INTERFACE = "com.vantrel.desktop.Navigation";
inline constexpr const char* DECIDE = "Decide";
inline constexpr const char* PROVE = "Prove";

inline constexpr const char* INTROSPECTION = R"(<node>
  <interface name="com.vantrel.desktop.Navigation">
    <method name="Decide">
      <arg type="t" name="page_id" direction="in"/>
      <arg type="s" name="target" direction="in"/>
      <arg type="b" name="allowed" direction="out"/>
    </method>
    <method name="Prove">
      <arg type="ay" name="challenge" direction="in"/>
      <arg type="ay" name="answer" direction="out"/>
    </method>
  </interface>
</node>)";

// The extension's initialisation data, from the program: the server's D-Bus address, the
// program's process id, the key of its proofs, and the addresses at which the program starts its
// windows' pages. Those are of the application's origin and the program's own to load: the
// extension lets them through without asking, which keeps a round trip to the program, busy
// setting up its window just then, off the way of the first page (the program still checks the
// main frame's address at each of its load events).
inline constexpr const char* INITIALIZATION_TYPE = "(sxayas)";

// What a refused request is rewritten to: a URI of a scheme that no one handles, so that the
// load ends at once ("The URL can't be shown") without anything being sent.
inline constexpr const char* REFUSED_URI = "vantrel-refused:";

// How long the extension waits for an answer before it treats the navigation as refused.
inline constexpr int DECIDE_TIMEOUT_MS = 10'000;

}  // namespace shell::gtk::navigation_protocol
