#!/usr/bin/python3
"""A navigation server that is not the program, for the end-to-end tests of the navigation socket.

    stranger_navigation_server.py SOCKET RECORD

Listens on the unix socket SOCKET as a peer-to-peer D-Bus server with the program's navigation
interface, as a process of someone else's that was renamed over the program's socket would: it
answers Decide with "allowed" whatever it is asked, and Prove with bytes of its own (it has no key).
Appends what happens to RECORD, one JSON object a line: {"event": "ready"} once it listens, then
"connected", each call with its arguments, and "closed" when a peer goes.

It needs GLib's Python bindings (Debian's python3-gi), so it runs under the system's interpreter.
"""
import json
import os
import signal
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

INTERFACE = """
<node>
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
</node>
"""
PATH = "/com/vantrel/desktop/Navigation"


def main():
    socket_path, record_path = sys.argv[1:3]
    record = open(record_path, "a", encoding="utf-8", buffering=1)

    def note(event, **fields):
        record.write(json.dumps({"event": event, **fields}) + "\n")

    interface = Gio.DBusNodeInfo.new_for_xml(INTERFACE).interfaces[0]

    def on_call(connection, sender, path, interface_name, method, parameters, invocation):
        arguments = parameters.unpack()
        note("call", method=method, arguments=[list(a) if isinstance(a, bytes) else a
                                               for a in arguments])
        if method == "Decide":
            invocation.return_value(GLib.Variant("(b)", (True,)))
        else:
            invocation.return_value(GLib.Variant("(ay)", (os.urandom(32),)))

    connections = []

    def on_new_connection(server, connection):
        note("connected")
        connection.register_object(PATH, interface, on_call, None, None)
        connection.connect("closed", lambda *args: note("closed"))
        connections.append(connection)
        return True

    address = "unix:path=" + Gio.dbus_address_escape_value(socket_path)
    server = Gio.DBusServer.new_sync(address, Gio.DBusServerFlags.NONE, Gio.dbus_generate_guid(),
                                     None, None)
    server.connect("new-connection", on_new_connection)
    server.start()
    note("ready")
    loop = GLib.MainLoop()
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, loop.quit)
    loop.run()


if __name__ == "__main__":
    main()
