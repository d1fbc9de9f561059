// The program's end of the navigation protocol (navigation_protocol.hpp): a private D-Bus server
// that the web process extension connects to, answering Decide on the main thread.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "gobject_ptr.hpp"
#include "navigation_proof.hpp"
#include "result/result.hpp"

namespace shell::gtk {

class NavigationServer {
 public:
  /// Answers whether the main frame of the page `page_id` may navigate to `target`.
  using Decide = std::function<bool(std::uint64_t page_id, std::string_view target)>;

  /// Listens on a socket of its own in a private folder in the user's runtime folder
  /// (private_folder.hpp), which it removes when it goes; sockets that programs which ended
  /// without that left behind are removed first. Only processes that this process started (its
  /// web processes) are let in.
  static result::Result<std::unique_ptr<NavigationServer>, std::string> start(Decide decide);

  ~NavigationServer();
  NavigationServer(const NavigationServer&) = delete;
  NavigationServer& operator=(const NavigationServer&) = delete;

  /// The D-Bus address the extension connects to.
  std::string address() const;

  /// The key whose answers prove to the extension that it reached this server.
  const navigation_proof::Bytes& key() const { return key_; }

 private:
  explicit NavigationServer(Decide decide);

  static gboolean on_authorize_authenticated_peer(GDBusAuthObserver* observer, GIOStream* stream,
                                                  GCredentials* credentials, gpointer self);
  static gboolean on_new_connection(GDBusServer* server, GDBusConnection* connection,
                                    gpointer self);
  static void on_method_call(GDBusConnection* connection, const gchar* sender,
                             const gchar* object_path, const gchar* interface_name,
                             const gchar* method_name, GVariant* parameters,
                             GDBusMethodInvocation* invocation, gpointer self);
  static void on_closed(GDBusConnection* connection, gboolean remote_peer_vanished, GError* error,
                        gpointer self);

  struct Peer {
    GObjectPtr<GDBusConnection> connection;
    guint registration;
  };

  Decide decide_;
  navigation_proof::Bytes key_;
  std::string own_folder_;  // a folder made for this run alone, removed at the end
  std::string socket_path_;
  GObjectPtr<GDBusAuthObserver> observer_;
  GLibPtr<GDBusNodeInfo, &g_dbus_node_info_unref> interface_;
  GObjectPtr<GDBusServer> server_;
  std::vector<Peer> peers_;
};

}  // namespace shell::gtk
