#!/usr/bin/python3
"""Another program's client of the desktop portal's GlobalShortcuts, as a minimal one is written.

Usage: portal_client.py
Lines on standard input: "bind <token> <id>=<trigger>,..." creates a session under the token with
those shortcuts (triggers as the portal takes them: "CTRL+ALT+j"). Every event is one JSON line on
standard output: {"ready": <unique name>} first, then {"response": <code>, "results": ...} for a
session's answer, {"activated": <id>} for a press, {"error": ...}.
"""
import sys

import dbus
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

from json_lines import plain, say


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    sender = bus.get_unique_name()[1:].replace(".", "_")
    count = [0]
    bus.add_signal_receiver(lambda session, shortcut, stamp, options: say({"activated": str(shortcut)}),
                            "Activated", "org.freedesktop.portal.GlobalShortcuts")

    def bind(token, spec):
        count[0] += 1
        handle = f"e2e{count[0]}"
        bus.add_signal_receiver(lambda code, results: say({"response": int(code), "results": plain(results)}),
                                "Response", "org.freedesktop.portal.Request",
                                path=f"/org/freedesktop/portal/desktop/request/{sender}/{handle}")
        shortcuts = dbus.Array([], signature="(sa{sv})")
        for item in filter(None, spec.split(",")):
            shortcut, trigger = item.split("=")
            shortcuts.append(dbus.Struct((shortcut, dbus.Dictionary(
                {"description": shortcut, "preferred_trigger": trigger}, signature="sv"))))
        portal = dbus.Interface(bus.get_object("org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop"),
                                "org.freedesktop.portal.GlobalShortcuts")
        portal.CreateSession(dbus.Dictionary({"handle_token": handle, "session_handle_token": token,
                                              "shortcuts": shortcuts}, signature="sv"))

    def on_input(source, condition):
        line = sys.stdin.readline()
        if not line:
            loop.quit()
            return False
        words = line.split()
        try:
            if words[0] == "bind":
                bind(words[1], words[2] if len(words) > 2 else "")
            else:
                say({"error": f"cannot do {line.strip()!r}"})
        except dbus.exceptions.DBusException as e:
            say({"error": str(e)})
        return True

    loop = GLib.MainLoop()
    GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, on_input)
    say({"ready": bus.get_unique_name()})
    loop.run()


if __name__ == "__main__":
    main()
