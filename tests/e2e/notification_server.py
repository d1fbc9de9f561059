#!/usr/bin/python3
"""A recording desktop notification service for the end-to-end tests.

    notification_server.py RECORD

Owns org.freedesktop.Notifications on the session bus that DBUS_SESSION_BUS_ADDRESS names and
answers it as a notification daemon does, appending every call it receives to RECORD as one JSON
object a line; each Notify entry also tells how many notifications of its sender were open once it
was shown ("open"). It shows nothing. The tests play the user through a second interface on the
same object, com.vantrel.test.NotificationUser: Click(id) emits ActivationToken and
ActionInvoked(id, "default") and then closes the notification, as daemons do after a click;
Dismiss(id) emits NotificationClosed(id, 2), "dismissed by the user"; SetNotifyTime(ms) makes the
service as slow as a busy desktop: from then on it takes that long over each Notify, one after the
other, before it shows the notification and answers.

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
    <method name="SetNotifyTime"><arg type="u" name="milliseconds" direction="in"/></method>
  </interface>
</node>
"""
PATH = "/org/freedesktop/Notifications"
NOTIFICATIONS = "org.freedesktop.Notifications"
CLOSED_BY_USER, CLOSED_BY_CALL = 2, 3


def plain_hint(name, value):
    """A hint as JSON can hold it; image data only by its size (unpacked, its bytes would become a
    list of 16,384 numbers, which takes a quarter of a second)."""
    if name in ("image-data", "image_data", "icon_data"):
        width, height, rowstride, has_alpha, bits, channels = (
            value.get_child_value(index).unpack() for index in range(6))
        return {"width": width, "height": height, "rowstride": rowstride,
                "has_alpha": has_alpha, "bits": bits, "channels": channels,
                "bytes": value.get_child_value(6).n_children()}
    return value.unpack()


def hints_of(parameters):
    hints = parameters.get_child_value(6)
    entries = (hints.get_child_value(index) for index in range(hints.n_children()))
    return {entry.get_child_value(0).get_string():
            plain_hint(entry.get_child_value(0).get_string(),
                       entry.get_child_value(1).get_variant()) for entry in entries}


class Recorder:
    def __init__(self, record_path):
        self.record = open(record_path, "a", buffering=1, encoding="utf-8")
        self.next_id = 1
        self.open = {}  # id: the sender that showed it
        self.connection = None
        self.notify_time = 0  # milliseconds each Notify takes
        self.waiting = []  # the Notify calls not yet answered, in order

    def write(self, **entry):
        self.record.write(json.dumps(entry) + "\n")

    def emit(self, signal_name, *args):
        self.connection.emit_signal(None, PATH, NOTIFICATIONS, signal_name,
                                    GLib.Variant("(uu)" if signal_name == "NotificationClosed"
                                                 else "(us)", args))

    def close(self, notification, reason):
        if notification in self.open:
            del self.open[notification]
            self.emit("NotificationClosed", notification, reason)

    def notify(self, sender, parameters, invocation):
        app_name, replaces_id, app_icon, summary, body, actions = (
            parameters.get_child_value(index).unpack() for index in range(6))
        timeout = parameters.get_child_value(7).unpack()
        notification = replaces_id or self.next_id
        if not replaces_id:
            self.next_id += 1
        self.open[notification] = sender
        self.write(call="Notify", id=notification, app_name=app_name, app_icon=app_icon,
                   summary=summary, body=body, actions=actions, hints=hints_of(parameters),
                   expire_timeout=timeout, sender=sender,
                   open=sum(1 for owner in self.open.values() if owner == sender))
        invocation.return_value(GLib.Variant("(u)", (notification,)))

    def notify_next(self):
        self.notify(*self.waiting.pop(0))
        if self.waiting:
            GLib.timeout_add(self.notify_time, self.notify_next)
        return GLib.SOURCE_REMOVE

    def on_call(self, connection, sender, path, interface, method, parameters, invocation):
        if method == "Notify":
            if not self.notify_time:
                self.notify(sender, parameters, invocation)
                return
            self.waiting.append((sender, parameters, invocation))
            if len(self.waiting) == 1:
                GLib.timeout_add(self.notify_time, self.notify_next)
            return
        args = parameters.unpack()
        if method == "GetCapabilities":
            capabilities = ["actions", "body", "body-markup", "persistence"]
            invocation.return_value(GLib.Variant("(as)", (capabilities,)))
        elif method == "GetServerInformation":
            invocation.return_value(GLib.Variant("(ssss)", ("recorder", "vantrel-e2e", "1",
                                                            "1.2")))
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
        elif method == "SetNotifyTime":
            self.notify_time = args[0]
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
