// The web process extension's connection to the program's navigation server
// (navigation_protocol.hpp), made only when the server proves to be the program that started
// this web process.
#pragma once

#include <gio/gio.h>

#include "gobject_ptr.hpp"

namespace shell::gtk {

/// Connects to the server that `data` (the extension's initialisation data, of the type
/// navigation_protocol::INITIALIZATION_TYPE) names, and keeps the connection only when the peer
/// is the program: the kernel's record of who listens must be the same user (and, where this
/// process can see the program's process id at all, the program's process), and the server must
/// answer a fresh challenge with the program's key. Otherwise says why on standard error and
/// gives no connection, so that every main-frame navigation is refused.
GObjectPtr<GDBusConnection> connect_to_program(GVariant* data);

}  // namespace shell::gtk
