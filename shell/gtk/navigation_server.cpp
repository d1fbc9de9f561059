#include "navigation_server.hpp"

#include <glib/gstdio.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <string_view>
#include <utility>

#include "navigation_protocol.hpp"

namespace shell::gtk {
namespace {

// Each running program's socket is named after its process: "navigation-<pid>".
constexpr std::string_view SOCKET_PREFIX = "navigation-";

// Removes the sockets of programs that ended without removing theirs (a fatal report, a kill).
void remove_stale_sockets(const std::string& folder) {
  GLibPtr<GDir, &g_dir_close> dir(g_dir_open(folder.c_str(), 0, nullptr));
  if (!dir) {
    return;
  }
  while (const gchar* entry = g_dir_read_name(dir.get())) {
    const std::string_view name(entry);
    if (!name.starts_with(SOCKET_PREFIX)) {
      continue;
    }
    const std::string_view digits = name.substr(SOCKET_PREFIX.size());
    pid_t pid = 0;
    const auto [end, failure] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
    if (failure != std::errc() || end != digits.data() + digits.size() || pid <= 0) {
      continue;
    }
    if (kill(pid, 0) != 0 && errno == ESRCH) {
      g_unlink((folder + "/" + std::string(name)).c_str());
    }
  }
}

}  // namespace

NavigationServer::NavigationServer(Decide decide) : decide_(std::move(decide)) {}

result::Result<std::unique_ptr<NavigationServer>, std::string> NavigationServer::start(
    Decide decide) {
  std::unique_ptr<NavigationServer> self(new NavigationServer(std::move(decide)));
  GErrorPtr error;
  self->interface_.reset(
      g_dbus_node_info_new_for_xml(navigation_protocol::INTROSPECTION, error.out()));
  if (!self->interface_) {
    return result::Failure(std::string(error.get()->message));
  }
  // A socket in a folder of the program's own in the user's runtime folder (private to the user),
  // and the peer's credentials checked on top: only the user's own processes get an answer.
  const std::string folder = std::string(g_get_user_runtime_dir()) + "/vantrel-desktop";
  if (g_mkdir_with_parents(folder.c_str(), 0700) != 0) {
    return result::Failure("cannot create " + folder + ": " + g_strerror(errno));
  }
  remove_stale_sockets(folder);
  self->socket_path_ = folder + "/" + std::string(SOCKET_PREFIX) + std::to_string(getpid());
  g_unlink(self->socket_path_.c_str());  // a run of a process that had our id before us
  const GLibPtr<gchar, &g_free> escaped(g_dbus_address_escape_value(self->socket_path_.c_str()));
  const std::string address = std::string("unix:path=") + escaped.get();
  const GLibPtr<gchar, &g_free> guid(g_dbus_generate_guid());
  self->server_ = GObjectPtr<GDBusServer>::adopt(
      g_dbus_server_new_sync(address.c_str(), G_DBUS_SERVER_FLAGS_AUTHENTICATION_REQUIRE_SAME_USER,
                             guid.get(), nullptr, nullptr, error.out()));
  if (!self->server_) {
    self->socket_path_.clear();
    return result::Failure(std::string(error.get()->message));
  }
  g_signal_connect(self->server_.get(), "new-connection", signal_callback(&on_new_connection),
                   self.get());
  g_dbus_server_start(self->server_.get());
  return self;
}

NavigationServer::~NavigationServer() {
  if (server_) {
    g_signal_handlers_disconnect_by_data(server_.get(), this);
    g_dbus_server_stop(server_.get());
  }
  if (!socket_path_.empty()) {
    g_unlink(socket_path_.c_str());
  }
  for (const Peer& peer : peers_) {
    g_signal_handlers_disconnect_by_data(peer.connection.get(), this);
    g_dbus_connection_unregister_object(peer.connection.get(), peer.registration);
    g_dbus_connection_close(peer.connection.get(), nullptr, nullptr, nullptr);
  }
}

std::string NavigationServer::address() const {
  return g_dbus_server_get_client_address(server_.get());
}

gboolean NavigationServer::on_new_connection(GDBusServer* /*server*/, GDBusConnection* connection,
                                             gpointer self) {
  auto* server = static_cast<NavigationServer*>(self);
  static const GDBusInterfaceVTable vtable{&on_method_call, nullptr, nullptr, {}};
  const guint registration = g_dbus_connection_register_object(
      connection, navigation_protocol::OBJECT_PATH, server->interface_->interfaces[0], &vtable,
      server, nullptr, nullptr);
  if (registration == 0) {
    return FALSE;
  }
  g_signal_connect(connection, "closed", signal_callback(&on_closed), server);
  server->peers_.push_back(Peer{GObjectPtr<GDBusConnection>::retain(connection), registration});
  return TRUE;
}

void NavigationServer::on_method_call(GDBusConnection* /*connection*/, const gchar* /*sender*/,
                                      const gchar* /*object_path*/, const gchar* /*interface_name*/,
                                      const gchar* method_name, GVariant* parameters,
                                      GDBusMethodInvocation* invocation, gpointer self) {
  auto* server = static_cast<NavigationServer*>(self);
  if (g_strcmp0(method_name, navigation_protocol::DECIDE) != 0) {
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD,
                                          "no method %s", method_name);
    return;
  }
  guint64 page_id = 0;
  const gchar* target = nullptr;
  g_variant_get(parameters, "(t&s)", &page_id, &target);
  const bool allowed = server->decide_(page_id, target);
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", allowed));
}

void NavigationServer::on_closed(GDBusConnection* connection, gboolean /*remote_peer_vanished*/,
                                 GError* /*error*/, gpointer self) {
  auto* server = static_cast<NavigationServer*>(self);
  const auto peer =
      std::find_if(server->peers_.begin(), server->peers_.end(),
                   [&](const Peer& candidate) { return candidate.connection.get() == connection; });
  if (peer != server->peers_.end()) {
    g_signal_handlers_disconnect_by_data(connection, server);
    g_dbus_connection_unregister_object(connection, peer->registration);
    server->peers_.erase(peer);
  }
}

}  // namespace shell::gtk
