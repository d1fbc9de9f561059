#!/usr/bin/python3
"""A recording desktop notification service for the end-to-end tests.

    notification_server.py RECORD

Owns org.freedesktop.Notifications on the session bus that DBUS_SESSION_BUS_ADDRESS names and
answers it as a notification daemon does, appending every call it receives to RECORD as one JSON
object a line. It shows nothing. The tests play the user through a second interface on the same
object, com.vantrel.test.NotificationUser: Click(id) emits ActivationToken and ActionInvoked(id,
"default") and then closes the notification, as daemons do after a click; Dismiss(id) emits
NotificationClosed(id, 2), "dismissed by the user".

It needs GLib's Python bindings (Debian's python3-gi), so it runs under the system's interpreter.
"""
import json
import signal
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

INTERFACES = """
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="Notify">
      <arg type="s" name="app_name" direction="in"/>
      <arg type="u" name="replaces_id" direction="in"/>
      <arg type="s" name="app_icon" direction="in"/>
      <arg type="s" name="summary" direction="in"/>
      <arg type="s" name="body" direction="in"/>
      <arg type="as" name="actions" direction="in"/>
      <arg type="a{sv}" name="hints" direction="in"/>
      <arg type="i" name="expire_timeout" direction="in"/>
      <arg type="u" name="id" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" name="id" direction="in"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
    <signal name="ActivationToken"><arg type="u"/><arg type="s"/></signal>
  </interface>
  <interface name="com.vantrel.test.NotificationUser">
    <method name="Click"><arg type="u" name="id" direction="in"/></method>
    <method name="Dismiss"><arg type="u" name="id" direction="in"/></method>
  </interface>
</node>
"""
PATH = "/org/freedesktop/Notifications"
NOTIFICATIONS = "org.freedesktop.Notifications"
CLOSED_BY_USER, CLOSED_BY_CALL = 2, 3


def plain_hint(name, value):
    """A hint as JSON can hold it; image data only by its size."""
    if name in ("image-data", "image_data", "icon_data"):
        width, height, rowstride, has_alpha, bits, channels, data = value.unpack()
        return {"width": width, "height": height, "rowstride": rowstride,
                "has_alpha": has_alpha, "bits": bits, "channels": channels, "bytes": len(data)}
    return value.unpack()


class Recorder:
    def __init__(self, record_path):
        self.record = open(record_path, "a", buffering=1, encoding="utf-8")
        self.next_id = 1
        self.open = set()
        self.connection = None

    def write(self, **entry):
        self.record.write(json.dumps(entry) + "\n")

    def emit(self, signal_name, *args):
        self.connection.emit_signal(None, PATH, NOTIFICATIONS, signal_name,
                                    GLib.Variant("(uu)" if signal_name == "NotificationClosed"
                                                 else "(us)", args))

    def close(self, notification, reason):
        if notification in self.open:
            self.open.discard(notification)
            self.emit("NotificationClosed", notification, reason)

    def on_call(self, connection, sender, path, interface, method, parameters, invocation):
        args = parameters.unpack()
        if method == "GetCapabilities":
            capabilities = ["actions", "body", "body-markup", "persistence"]
            invocation.return_value(GLib.Variant("(as)", (capabilities,)))
        elif method == "GetServerInformation":
            invocation.return_value(GLib.Variant("(ssss)", ("recorder", "vantrel-e2e", "1",
                                                            "1.2")))
        elif method == "Notify":
            app_name, replaces_id, app_icon, summary, body, actions, hints, timeout = args
            notification = replaces_id or self.next_id
            if not replaces_id:
                self.next_id += 1
            self.open.add(notification)
            self.write(call="Notify", id=notification, app_name=app_name, app_icon=app_icon,
                       summary=summary, body=body, actions=actions,
                       hints={name: plain_hint(name, parameters.get_child_value(6)
                                               .lookup_value(name, None))
                              for name in hints},
                       expire_timeout=timeout, sender=sender)
            invocation.return_value(GLib.Variant("(u)", (notification,)))
        elif method == "CloseNotification":
            self.write(call="CloseNotification", id=args[0], sender=sender)
            self.close(args[0], CLOSED_BY_CALL)
            invocation.return_value(None)
        elif method == "Click":
            self.write(call="Click", id=args[0])
            self.emit("ActivationToken", args[0], "vantrel-e2e-activation")
            self.emit("ActionInvoked", args[0], "default")
            self.close(args[0], CLOSED_BY_USER)
            invocation.return_value(None)
        elif method == "Dismiss":
            self.write(call="Dismiss", id=args[0])
            self.close(args[0], CLOSED_BY_USER)
            invocation.return_value(None)


def main():
    recorder = Recorder(sys.argv[1])
    loop = GLib.MainLoop()
    node = Gio.DBusNodeInfo.new_for_xml(INTERFACES)

    def on_bus(connection, name):
        recorder.connection = connection
        for interface in node.interfaces:
            connection.register_object(PATH, interface, recorder.on_call, None, None)

    def on_name(connection, name):
        recorder.write(call="ready")

    def on_lost(connection, name):
        print(f"could not own {name}", file=sys.stderr)
        loop.quit()

    Gio.bus_own_name(Gio.BusType.SESSION, NOTIFICATIONS, Gio.BusNameOwnerFlags.NONE, on_bus,
                     on_name, on_lost)
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, loop.quit)
    loop.run()


if __name__ == "__main__":
    main()
