#!/usr/bin/python3
"""Desktop peers for the tests, on the session bus named by
DBUS_SESSION_BUS_ADDRESS: a notification server that records every call and
can report a click, and a StatusNotifierWatcher that records registrations.

Prints one JSON object per line on standard output ({"event": "ready"} once the
names are owned); reads one JSON command per line on standard input:
  {"cmd": "invoke", "id": N, "action": "default"}   emit ActionInvoked
  {"cmd": "close", "id": N}                          emit NotificationClosed
"""
import argparse
import json
import sys

from gi.repository import Gio, GLib

NOTIFICATIONS_XML = """<node><interface name="org.freedesktop.Notifications">
  <method name="Notify">
    <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
    <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
    <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
  </method>
  <method name="CloseNotification"><arg type="u" direction="in"/></method>
  <method name="GetCapabilities"><arg type="as" direction="out"/></method>
  <method name="GetServerInformation">
    <arg type="s" direction="out"/><arg type="s" direction="out"/><arg type="s" direction="out"/><arg type="s" direction="out"/>
  </method>
  <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
  <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
</interface></node>"""

WATCHER_XML = """<node><interface name="org.kde.StatusNotifierWatcher">
  <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
  <method name="RegisterStatusNotifierHost"><arg type="s" direction="in"/></method>
  <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
  <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
  <property name="ProtocolVersion" type="i" access="read"/>
  <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
  <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
  <signal name="StatusNotifierHostRegistered"/>
</interface></node>"""


def out(obj):
    sys.stdout.write(json.dumps(obj, ensure_ascii=False) + "\n")
    sys.stdout.flush()


class Peers:
    def __init__(self, args):
        self.args = args
        self.bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        self.next_id = 1
        self.items = []
        self.pending = 0
        if args.notifications:
            self.export("org.freedesktop.Notifications", "/org/freedesktop/Notifications", NOTIFICATIONS_XML, self.on_notifications)
        if args.watcher:
            self.export("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher", WATCHER_XML, self.on_watcher, self.watcher_prop)
        if self.pending == 0:
            out({"event": "ready"})

    def export(self, name, path, xml, on_call, on_prop=None):
        info = Gio.DBusNodeInfo.new_for_xml(xml).interfaces[0]
        self.bus.register_object(path, info, on_call, on_prop, None)
        self.pending += 1

        def acquired(_bus, _name):
            self.pending -= 1
            if self.pending == 0:
                out({"event": "ready"})

        Gio.bus_own_name_on_connection(self.bus, name, Gio.BusNameOwnerFlags.NONE, acquired, None)

    def on_notifications(self, _bus, sender, _path, _iface, method, params, invocation):
        if method == "Notify":
            app, replaces, icon, summary, body, actions, hints, timeout = params.unpack()
            nid = replaces or self.next_id
            self.next_id += 1
            out({"event": "notify", "id": nid, "sender": sender, "app_name": app, "app_icon": icon,
                 "summary": summary, "body": body, "actions": actions, "hints": hints, "timeout": timeout})
            invocation.return_value(GLib.Variant("(u)", (nid,)))
        elif method == "GetCapabilities":
            out({"event": "capabilities"})
            invocation.return_value(GLib.Variant("(as)", (self.args.caps.split(",") if self.args.caps else [],)))
        elif method == "GetServerInformation":
            invocation.return_value(GLib.Variant("(ssss)", ("orvane-test-notifications", "orvane", "1", "1.2")))
        elif method == "CloseNotification":
            (nid,) = params.unpack()
            out({"event": "close-request", "id": nid})
            self.emit_closed(nid, 3)
            invocation.return_value(None)

    def emit_closed(self, nid, reason):
        self.bus.emit_signal(None, "/org/freedesktop/Notifications", "org.freedesktop.Notifications",
                             "NotificationClosed", GLib.Variant("(uu)", (nid, reason)))

    def on_watcher(self, _bus, sender, _path, _iface, method, params, invocation):
        (service,) = params.unpack()
        if method == "RegisterStatusNotifierItem":
            self.items.append(service)
            out({"event": "registered", "service": service, "sender": sender})
            self.bus.emit_signal(None, "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher",
                                 "StatusNotifierItemRegistered", GLib.Variant("(s)", (service,)))
        invocation.return_value(None)

    def watcher_prop(self, _bus, _sender, _path, _iface, prop):
        if prop == "RegisteredStatusNotifierItems":
            return GLib.Variant("as", self.items)
        if prop == "IsStatusNotifierHostRegistered":
            return GLib.Variant("b", True)
        return GLib.Variant("i", 0)

    def command(self, line):
        cmd = json.loads(line)
        if cmd["cmd"] == "invoke":
            self.bus.emit_signal(None, "/org/freedesktop/Notifications", "org.freedesktop.Notifications",
                                 "ActionInvoked", GLib.Variant("(us)", (cmd["id"], cmd.get("action", "default"))))
            out({"event": "invoked", "id": cmd["id"]})
        elif cmd["cmd"] == "close":
            self.emit_closed(cmd["id"], 2)
            out({"event": "closed", "id": cmd["id"]})


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--notifications", action="store_true")
    p.add_argument("--watcher", action="store_true")
    p.add_argument("--caps", default="actions,body,sound")
    args = p.parse_args()
    loop = GLib.MainLoop()
    peers = Peers(args)

    def on_stdin(channel, condition):
        if condition & (GLib.IO_HUP | GLib.IO_ERR):
            loop.quit()
            return False
        line = channel.readline()
        if not line:
            loop.quit()
            return False
        if line.strip():
            peers.command(line)
        return True

    channel = GLib.IOChannel.unix_new(sys.stdin.fileno())
    GLib.io_add_watch(channel, GLib.PRIORITY_DEFAULT, GLib.IO_IN | GLib.IO_HUP | GLib.IO_ERR, on_stdin)
    loop.run()


if __name__ == "__main__":
    main()
