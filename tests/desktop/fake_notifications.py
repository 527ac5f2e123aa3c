#!/usr/bin/python3
"""A notification server for the tests: owns org.freedesktop.Notifications
on the session bus and writes each Notify call's summary and body as a line
of JSON to the file named, replying as a real server does.

    fake_notifications.py LOG
"""
import json
import sys

from gi.repository import Gio, GLib

INTERFACE = """
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
    </method>
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/>
    </method>
  </interface>
</node>
"""


def main():
    log = sys.argv[1]
    node = Gio.DBusNodeInfo.new_for_xml(INTERFACE)
    count = [0]

    def call(connection, sender, path, interface, method, parameters, invocation):
        if method == "Notify":
            app, _, icon, summary, body, _, hints, _ = parameters.unpack()
            count[0] += 1
            with open(log, "a", encoding="utf-8") as f:
                f.write(json.dumps({"app": app, "icon": icon, "summary": summary, "body": body,
                                    "hints": {k: str(v) for k, v in hints.items()}}, ensure_ascii=False) + "\n")
            invocation.return_value(GLib.Variant("(u)", (count[0],)))
        elif method == "GetCapabilities":
            invocation.return_value(GLib.Variant("(as)", (["body"],)))
        else:
            invocation.return_value(GLib.Variant("(ssss)", ("fake", "tests", "1", "1.2")))

    def acquired(connection, name):
        print("ready", flush=True)

    def bus(connection, name):
        connection.register_object("/org/freedesktop/Notifications", node.interfaces[0], call, None, None)

    Gio.bus_own_name(Gio.BusType.SESSION, "org.freedesktop.Notifications", Gio.BusNameOwnerFlags.NONE, bus,
                     acquired, lambda *_: sys.exit(1))
    GLib.MainLoop().run()


if __name__ == "__main__":
    main()
