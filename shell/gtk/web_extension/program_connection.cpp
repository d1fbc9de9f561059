#include "program_connection.hpp"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "navigation_proof.hpp"
#include "navigation_protocol.hpp"

namespace shell::gtk {
namespace {

// Why the peer of `connection` is not the program `program_pid`, or nothing. The credentials are
// the kernel's record of the process that listens (SO_PEERCRED), read in this process's
// namespaces. The web process runs in the sandbox's own process namespace, where the program,
// outside it, has no number: its process id reads as 0 here, as does any other process's outside
// the sandbox. So the process id can only tell that the server is not inside the sandbox; that it
// is the program is left to the proof.
std::optional<std::string> peer_problem(GDBusConnection* connection, pid_t program_pid) {
  GIOStream* stream = g_dbus_connection_get_stream(connection);
  if (!G_IS_SOCKET_CONNECTION(stream)) {
    return "it is not reached through a socket";
  }
  // Read directly: GLib's GCredentials takes a process id of 0 for invalid data.
  const int fd = g_socket_get_fd(g_socket_connection_get_socket(G_SOCKET_CONNECTION(stream)));
  struct ucred peer {};
  socklen_t size = sizeof peer;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || size != sizeof peer) {
    return std::string("its credentials cannot be read: ") + g_strerror(errno);
  }
  if (peer.uid != getuid()) {
    return "it runs as another user (" + std::to_string(peer.uid) + ")";
  }
  if (peer.pid != 0 && peer.pid != program_pid) {
    return "it is another process (" + std::to_string(peer.pid) + ")";
  }
  return std::nullopt;
}

// Why the server does not prove it holds `key`, or nothing.
std::optional<std::string> proof_problem(GDBusConnection* connection,
                                         const navigation_proof::Bytes& key) {
  const std::optional<navigation_proof::Bytes> challenge =
      navigation_proof::random_bytes(navigation_proof::CHALLENGE_SIZE);
  if (!challenge) {
    return std::string("no random challenge can be made");
  }
  GErrorPtr error;
  const GLibPtr<GVariant, &g_variant_unref> reply(g_dbus_connection_call_sync(
      connection, nullptr, navigation_protocol::OBJECT_PATH, navigation_protocol::INTERFACE,
      navigation_protocol::PROVE,
      g_variant_new("(@ay)", g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, challenge->data(),
                                                       challenge->size(), 1)),
      G_VARIANT_TYPE("(ay)"), G_DBUS_CALL_FLAGS_NO_AUTO_START,
      navigation_protocol::DECIDE_TIMEOUT_MS, nullptr, error.out()));
  if (!reply) {
    return std::string("it gives no proof: ") + error.get()->message;
  }
  const GLibPtr<GVariant, &g_variant_unref> answer(g_variant_get_child_value(reply.get(), 0));
  gsize length = 0;
  const auto* bytes =
      static_cast<const std::uint8_t*>(g_variant_get_fixed_array(answer.get(), &length, 1));
  if (!navigation_proof::same_answer(navigation_proof::Bytes(bytes, bytes + length),
                                     navigation_proof::answer(key, *challenge))) {
    return std::string("its proof is wrong");
  }
  return std::nullopt;
}

}  // namespace

GObjectPtr<GDBusConnection> connect_to_program(GVariant* data) {
  if (data == nullptr ||
      !g_variant_is_of_type(data, G_VARIANT_TYPE(navigation_protocol::INITIALIZATION_TYPE))) {
    g_printerr("vantrel-desktop: the web process was not told how to reach the program\n");
    return {};
  }
  static_assert(std::string_view(navigation_protocol::INITIALIZATION_TYPE) == "(sxayas)");
  const gchar* address = nullptr;
  gint64 program_pid = 0;
  GVariant* key_value = nullptr;
  g_variant_get(data, "(&sx@ay*)", &address, &program_pid, &key_value, nullptr);
  const GLibPtr<GVariant, &g_variant_unref> key_owner(key_value);
  gsize key_length = 0;
  const auto* key_bytes =
      static_cast<const std::uint8_t*>(g_variant_get_fixed_array(key_value, &key_length, 1));
  const navigation_proof::Bytes key(key_bytes, key_bytes + key_length);

  GErrorPtr error;
  auto connection = GObjectPtr<GDBusConnection>::adopt(g_dbus_connection_new_for_address_sync(
      address, G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT, nullptr, nullptr, error.out()));
  if (!connection) {
    g_printerr("vantrel-desktop: the web process cannot reach the program: %s\n",
               error.get()->message);
    return {};
  }
  std::optional<std::string> problem =
      key.size() == navigation_proof::KEY_SIZE
          ? peer_problem(connection.get(), static_cast<pid_t>(program_pid))
          : std::optional<std::string>("the key is missing");
  if (!problem) {
    problem = proof_problem(connection.get(), key);
  }
  if (problem) {
    g_printerr(
        "vantrel-desktop: the web process does not trust its navigation socket's server, "
        "as %s; every navigation of its pages is refused\n",
        problem->c_str());
    g_dbus_connection_close_sync(connection.get(), nullptr, nullptr);
    return {};
  }
  return connection;
}

}  // namespace shell::gtk
