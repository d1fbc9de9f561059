/*
 * Runs the program's side of the navigation protocol on a private peer-to-peer D-Bus server. start
 * builds the interface from the protocol's XML, draws the proof key, takes the private runtime
 * folder, sweeps it of dead programs' sockets, and listens on a socket named after this process.
 * During authentication the observer refuses any peer that this process did not start. Each
 * accepted connection gets the object registered and is held in peers_ until its "closed" signal
 * or the destructor. Every callback receives the server as its user data, so the destructor
 * disconnects them before anything is torn down.
 */
#include "navigation_server.hpp"

#include <glib/gstdio.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <optional>
#include <string_view>
#include <utility>

#include "navigation_protocol.hpp"
#include "private_folder.hpp"
#include "process_lineage.hpp"

namespace shell::gtk {
namespace {

// Each running program's socket is named after its process: "navigation-<pid>".
constexpr std::string_view SOCKET_PREFIX = "navigation-";

// Removes the sockets of programs that ended without removing theirs (a fatal report, a kill).
void remove_stale_sockets(const std::string& folder) {
  // An unreadable folder sweeps nothing, and start still goes on.
  GLibPtr<GDir, &g_dir_close> dir(g_dir_open(folder.c_str(), 0, nullptr));
  if (!dir) {
    return;
  }
  while (const gchar* entry = g_dir_read_name(dir.get())) {
    const std::string_view name(entry);
    if (!name.starts_with(SOCKET_PREFIX)) {
      continue;
    }
    // "navigation-4242" gives 4242. "navigation-42x" stops at x, and "navigation-" has no digits,
    // so both are skipped. So is 0, because kill with 0 or a negative id addresses process groups.
    const std::string_view digits = name.substr(SOCKET_PREFIX.size());
    pid_t pid = 0;
    const auto [end, failure] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
    if (failure != std::errc() || end != digits.data() + digits.size() || pid <= 0) {
      continue;
    }
    // Signal 0 only checks for the process. Only ESRCH, no such process, removes the socket; EPERM
    // means a live process of another user has that id, so its socket is kept.
    if (kill(pid, 0) != 0 && errno == ESRCH) {
      g_unlink((folder + "/" + std::string(name)).c_str());
    }
  }
}

// The peer's credentials as the kernel took them when it connected (SO_PEERCRED): its process id
// reads as the program sees it, outside the web process's sandbox.
bool is_our_web_process(GIOStream* stream) {
  if (!G_IS_SOCKET_CONNECTION(stream)) {
    return false;
  }
  GSocket* socket = g_socket_connection_get_socket(G_SOCKET_CONNECTION(stream));
  const auto credentials =
      GObjectPtr<GCredentials>::adopt(g_socket_get_credentials(socket, nullptr));
  if (!credentials) {
    return false;
  }
  const uid_t user = g_credentials_get_unix_user(credentials.get(), nullptr);
  const pid_t pid = g_credentials_get_unix_pid(credentials.get(), nullptr);
  // Both checks must hold: the peer's user is ours and its id is one this process started.
  return user == getuid() && pid > 0 && started_by_this_process(pid);
}

}  // namespace

NavigationServer::NavigationServer(Decide decide) : decide_(std::move(decide)) {}

result::Result<std::unique_ptr<NavigationServer>, std::string> NavigationServer::start(
    Decide decide) {
  // Every failure return destroys `self`, so the destructor must cope with a server set up only in
  // part; it checks each member before using it.
  std::unique_ptr<NavigationServer> self(new NavigationServer(std::move(decide)));
  GErrorPtr error;
  self->interface_.reset(
      g_dbus_node_info_new_for_xml(navigation_protocol::INTROSPECTION, error.out()));
  if (!self->interface_) {
    return result::Failure(std::string(error.get()->message));
  }
  std::optional<navigation_proof::Bytes> key =
      navigation_proof::random_bytes(navigation_proof::KEY_SIZE);
  if (!key) {
    return result::Failure(std::string("no random key for the web processes' proofs: ") +
                           g_strerror(errno));
  }
  self->key_ = std::move(*key);
  // The socket in a folder that only the user can change, and only the program's own web
  // processes let in through it.
  auto folder = private_runtime_folder("vantrel-desktop");
  if (!folder) {
    return result::Failure(folder.error());
  }
  // A folder made just now holds no other program's sockets. It is remembered so that the
  // destructor removes it.
  if (folder->made_for_this_run) {
    self->own_folder_ = folder->path;
  } else {
    remove_stale_sockets(folder->path);
  }
  // With process id 4242 this is "<folder>/navigation-4242", the name that remove_stale_sockets
  // parses.
  self->socket_path_ = folder->path + "/" + std::string(SOCKET_PREFIX) + std::to_string(getpid());
  g_unlink(self->socket_path_.c_str());  // a run of a process that had our id before us
  // D-Bus address values reserve characters such as ',', ';' and '=', so the path is escaped
  // before it goes into the address.
  const GLibPtr<gchar, &g_free> escaped(g_dbus_address_escape_value(self->socket_path_.c_str()));
  const std::string address = std::string("unix:path=") + escaped.get();
  const GLibPtr<gchar, &g_free> guid(g_dbus_generate_guid());
  // The observer exists before the server does, so no peer authenticates without being checked.
  self->observer_ = GObjectPtr<GDBusAuthObserver>::adopt(g_dbus_auth_observer_new());
  g_signal_connect(self->observer_.get(), "authorize-authenticated-peer",
                   signal_callback(&on_authorize_authenticated_peer), self.get());
  // The same-user flag already rejects peers of other users during authentication; the observer
  // adds the check that this process started them.
  self->server_ = GObjectPtr<GDBusServer>::adopt(
      g_dbus_server_new_sync(address.c_str(), G_DBUS_SERVER_FLAGS_AUTHENTICATION_REQUIRE_SAME_USER,
                             guid.get(), self->observer_.get(), nullptr, error.out()));
  if (!self->server_) {
    // Cleared so the destructor unlinks nothing at a path it never bound; own_folder_ stays, so a
    // folder made for this run is still removed.
    self->socket_path_.clear();
    return result::Failure(std::string(error.get()->message));
  }
  // Connected before g_dbus_server_start so that no accepted connection arrives without a handler.
  g_signal_connect(self->server_.get(), "new-connection", signal_callback(&on_new_connection),
                   self.get());
  g_dbus_server_start(self->server_.get());
  return self;
}

// Handlers go first, so no signal reaches an object being destroyed. The socket is unlinked before
// g_rmdir, which only removes an empty folder.
NavigationServer::~NavigationServer() {
  if (server_) {
    g_signal_handlers_disconnect_by_data(server_.get(), this);
    g_dbus_server_stop(server_.get());
  }
  if (observer_) {
    g_signal_handlers_disconnect_by_data(observer_.get(), this);
  }
  if (!socket_path_.empty()) {
    g_unlink(socket_path_.c_str());
  }
  if (!own_folder_.empty()) {
    g_rmdir(own_folder_.c_str());
  }
  for (const Peer& peer : peers_) {
    g_signal_handlers_disconnect_by_data(peer.connection.get(), this);
    // The registration is dropped before the connection closes, so no method call dispatches to
    // this server afterwards.
    g_dbus_connection_unregister_object(peer.connection.get(), peer.registration);
    g_dbus_connection_close(peer.connection.get(), nullptr, nullptr, nullptr);
  }
}

std::string NavigationServer::address() const {
  // server_ is set whenever start returned a server, so this has an address to read.
  return g_dbus_server_get_client_address(server_.get());
}

// Runs before the peer can send a message: a process that the program did not start gets nothing,
// not even the server's interface. GDBus calls it on its own thread, so it reads nothing of the
// server's.
gboolean NavigationServer::on_authorize_authenticated_peer(GDBusAuthObserver* /*observer*/,
                                                           GIOStream* stream,
                                                           GCredentials* /*credentials*/,
                                                           gpointer /*self*/) {
  // Only the stream is read here, because this runs on GDBus's thread.
  if (is_our_web_process(stream)) {
    return TRUE;
  }
  g_printerr(
      "vantrel-desktop: a process that is not one of the program's web processes was "
      "refused on the navigation socket\n");
  return FALSE;
}

gboolean NavigationServer::on_new_connection(GDBusServer* /*server*/, GDBusConnection* connection,
                                             gpointer self) {
  auto* server = static_cast<NavigationServer*>(self);
  // GDBus keeps a pointer to the vtable for as long as the registration lives, hence static. Only
  // method calls are handled; there are no properties.
  static const GDBusInterfaceVTable vtable{&on_method_call, nullptr, nullptr, {}};
  // interfaces[0] is the only interface in INTROSPECTION. On a peer-to-peer link the object lives
  // per connection, so each peer gets a registration of its own.
  const guint registration = g_dbus_connection_register_object(
      connection, navigation_protocol::OBJECT_PATH, server->interface_->interfaces[0], &vtable,
      server, nullptr, nullptr);
  // Returning FALSE leaves the connection unclaimed, and GDBus drops it.
  if (registration == 0) {
    return FALSE;
  }
  g_signal_connect(connection, "closed", signal_callback(&on_closed), server);
  // The retained reference keeps the connection alive until on_closed or the destructor drops it.
  server->peers_.push_back(Peer{GObjectPtr<GDBusConnection>::retain(connection), registration});
  return TRUE;
}

void NavigationServer::on_method_call(GDBusConnection* /*connection*/, const gchar* /*sender*/,
                                      const gchar* /*object_path*/, const gchar* /*interface_name*/,
                                      const gchar* method_name, GVariant* parameters,
                                      GDBusMethodInvocation* invocation, gpointer self) {
  auto* server = static_cast<NavigationServer*>(self);
  // GDBus checks incoming arguments against the introspection data before dispatching, so the "ay"
  // and "(t&s)" reads below match what arrives. A challenge of any length, empty included, is
  // answered with the key's HMAC of its bytes.
  if (g_strcmp0(method_name, navigation_protocol::PROVE) == 0) {
    const GLibPtr<GVariant, &g_variant_unref> challenge(g_variant_get_child_value(parameters, 0));
    gsize length = 0;
    const auto* bytes =
        static_cast<const std::uint8_t*>(g_variant_get_fixed_array(challenge.get(), &length, 1));
    const navigation_proof::Bytes answer =
        navigation_proof::answer(server->key_, navigation_proof::Bytes(bytes, bytes + length));
    g_dbus_method_invocation_return_value(
        invocation,
        g_variant_new("(@ay)", g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, answer.data(),
                                                         answer.size(), 1)));
    return;
  }
  if (g_strcmp0(method_name, navigation_protocol::DECIDE) != 0) {
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD,
                                          "no method %s", method_name);
    return;
  }
  guint64 page_id = 0;
  const gchar* target = nullptr;
  // "&s" borrows the string from `parameters`, which lives for the whole call to decide_.
  g_variant_get(parameters, "(t&s)", &page_id, &target);
  // decide_ runs on this thread before the reply goes out. The extension's Decide waits for it, up
  // to its own timeout.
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
    // The registration is dropped before erasing the Peer, whose erasure releases the retained
    // connection. A connection not in peers_ is left alone.
    g_dbus_connection_unregister_object(connection, peer->registration);
    server->peers_.erase(peer);
  }
}

}  // namespace shell::gtk
