#!/usr/bin/python3
"""A GlobalShortcuts backend of xdg-desktop-portal for the tests: it plays the desktop's part.

Usage: shortcuts_backend.py <bus name> <answer> [<id>,...]
  answer: the response code BindShortcuts gives (0 bound, 1 cancelled by the user, 2 failed), or
  "silent": CreateSession is never answered, as a portal that hangs;
  "hold": BindShortcuts is never answered, as a desktop that asks the user;
  a malformed answer, as a faulty desktop may give one: "shortcuts a(ss)" or "shortcuts a{sv}"
  (BindShortcuts' list of another type), "shortcuts huge" (a list of 100000 shortcuts),
  "session_handle u" (CreateSession's handle as a number);
  the ids are shortcuts it leaves out of the bound ones, as a user who declined them.
Under the portal's own name (org.freedesktop.portal.Desktop) it plays a faulty portal instead, one
that passes on what its desktop gave: the answer to CreateSession is Response "session_handle u",
which the real portal never forwards.

Every call it gets is one JSON line on standard output ({"call": "BindShortcuts", ...}); "ready"
comes first. Lines on standard input make it press and release shortcuts of the last session:
"activate <id>" emits Activated, "deactivate <id>" emits Deactivated, "close" closes the session
as a desktop may; each is acknowledged with {"emitted": ...}.
"""
import sys
import time

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

from json_lines import plain, say

PATH = "/org/freedesktop/portal/desktop"
IFACE = "org.freedesktop.impl.portal.GlobalShortcuts"
SESSION_IFACE = "org.freedesktop.impl.portal.Session"
PROPS = "org.freedesktop.DBus.Properties"


# BindShortcuts' list of shortcuts in the shapes no desktop should give.
MALFORMED = {
    "shortcuts a(ss)": lambda asked: dbus.Array(
        [dbus.Struct((i, p.get("preferred_trigger", ""))) for i, p in asked], signature="(ss)"),
    "shortcuts a{sv}": lambda asked: dbus.Dictionary(
        {i: dbus.String(p.get("preferred_trigger", "")) for i, p in asked}, signature="sv"),
    "shortcuts huge": lambda asked: dbus.Array(
        [dbus.Struct((f"s{n}", dbus.Dictionary({}, signature="sv"))) for n in range(100000)],
        signature="(sa{sv})"),
}


class Session(dbus.service.Object):
    def __init__(self, bus, path):
        super().__init__(bus, path)

    @dbus.service.method(SESSION_IFACE, in_signature="", out_signature="")
    def Close(self):
        say({"call": "Session.Close", "session": str(self._object_path)})
        self.remove_from_connection()

    @dbus.service.signal(SESSION_IFACE, signature="")
    def Closed(self):
        pass


class Backend(dbus.service.Object):
    def __init__(self, bus, answer, left_out):
        super().__init__(bus, PATH)
        self.bus = bus
        self.answer = answer
        self.left_out = left_out
        self.session = None
        self.sessions = []
        self.held = None  # the reply to a BindShortcuts held unanswered

    @dbus.service.method(IFACE, in_signature="oosa{sv}", out_signature="ua{sv}",
                         async_callbacks=("reply", "error"))
    def CreateSession(self, handle, session_handle, app_id, options, reply, error):
        say({"call": "CreateSession", "handle": str(handle), "session": str(session_handle),
             "app_id": str(app_id), "options": plain(options)})
        if self.answer == "silent":
            return
        self.sessions.append(Session(self.bus, session_handle))
        self.session = session_handle
        results = {"session_id": dbus.String(str(session_handle))}
        if self.answer == "session_handle u":
            results["session_handle"] = dbus.UInt32(7)
        reply(dbus.UInt32(0), dbus.Dictionary(results, signature="sv"))

    @dbus.service.method(IFACE, in_signature="ooa(sa{sv})sa{sv}", out_signature="ua{sv}",
                         async_callbacks=("reply", "error"))
    def BindShortcuts(self, handle, session_handle, shortcuts, parent_window, options, reply, error):
        say({"call": "BindShortcuts", "session": str(session_handle), "shortcuts": plain(shortcuts),
             "parent_window": str(parent_window), "options": plain(options)})
        if self.answer == "hold":
            self.held = reply
            return
        malformed = MALFORMED.get(self.answer)
        if malformed is not None:
            reply(dbus.UInt32(0), dbus.Dictionary({"shortcuts": malformed(shortcuts)}, signature="sv"))
            return
        if isinstance(self.answer, int) and self.answer != 0:
            reply(dbus.UInt32(self.answer), dbus.Dictionary({}, signature="sv"))
            return
        bound = dbus.Array([], signature="(sa{sv})")
        for hotkey_id, props in shortcuts:
            if str(hotkey_id) in self.left_out:
                continue
            bound.append(dbus.Struct((hotkey_id, dbus.Dictionary({
                "description": props.get("description", ""),
                "trigger_description": props.get("preferred_trigger", ""),
            }, signature="sv"))))
        reply(dbus.UInt32(0), dbus.Dictionary({"shortcuts": bound}, signature="sv"))

    @dbus.service.method(IFACE, in_signature="oo", out_signature="ua{sv}")
    def ListShortcuts(self, handle, session_handle):
        say({"call": "ListShortcuts"})
        return dbus.UInt32(0), dbus.Dictionary({"shortcuts": dbus.Array([], signature="(sa{sv})")}, signature="sv")

    @dbus.service.signal(IFACE, signature="osta{sv}")
    def Activated(self, session_handle, hotkey_id, timestamp, options):
        pass

    @dbus.service.signal(IFACE, signature="osta{sv}")
    def Deactivated(self, session_handle, hotkey_id, timestamp, options):
        pass

    @dbus.service.signal(IFACE, signature="oa(sa{sv})")
    def ShortcutsChanged(self, session_handle, shortcuts):
        pass

    @dbus.service.method(PROPS, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        if interface == IFACE and name == "version":
            return dbus.UInt32(1)
        raise dbus.exceptions.DBusException("no such property", name="org.freedesktop.DBus.Error.UnknownProperty")

    @dbus.service.method(PROPS, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return dbus.Dictionary({"version": dbus.UInt32(1)} if interface == IFACE else {}, signature="sv")

    def command(self, line):
        words = line.split()
        if words == ["close"] and self.sessions:
            self.sessions[-1].Closed()
            self.sessions[-1].remove_from_connection()
            say({"emitted": "close"})
            return
        if len(words) != 2 or words[0] not in ("activate", "deactivate") or self.session is None:
            say({"error": f"cannot do {line!r}"})
            return
        stamp = dbus.UInt64(int(time.time() * 1000))
        options = dbus.Dictionary({}, signature="sv")
        if words[0] == "activate":
            self.Activated(self.session, words[1], stamp, options)
        else:
            self.Deactivated(self.session, words[1], stamp, options)
        say({"emitted": words[0], "id": words[1]})


class Request(dbus.service.Object):
    @dbus.service.signal("org.freedesktop.portal.Request", signature="ua{sv}")
    def Response(self, code, results):
        pass


class Frontend(dbus.service.Object):
    """The portal's own GlobalShortcuts interface, answering CreateSession as `answer` says."""

    def __init__(self, bus, answer):
        super().__init__(bus, PATH)
        self.bus = bus
        self.answer = answer

    @dbus.service.method("org.freedesktop.portal.GlobalShortcuts", in_signature="a{sv}", out_signature="o",
                         sender_keyword="sender")
    def CreateSession(self, options, sender):
        say({"call": "CreateSession", "options": plain(options)})
        path = f"{PATH}/request/{sender[1:].replace('.', '_')}/{options['handle_token']}"
        request = Request(self.bus, path)
        results = {"session_handle": dbus.UInt32(7)} if self.answer == "session_handle u" else {}

        def respond():
            request.Response(dbus.UInt32(0), dbus.Dictionary(results, signature="sv"))
            return False

        GLib.idle_add(respond)
        return dbus.ObjectPath(path)

    def command(self, line):
        say({"error": f"cannot do {line!r}"})


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    left_out = set(sys.argv[3].split(",")) if len(sys.argv) > 3 else set()
    answer = int(sys.argv[2]) if sys.argv[2].isdigit() else sys.argv[2]
    if sys.argv[1] == "org.freedesktop.portal.Desktop":
        backend = Frontend(bus, answer)
    else:
        backend = Backend(bus, answer, left_out)
    name = dbus.service.BusName(sys.argv[1], bus, do_not_queue=True)
    loop = GLib.MainLoop()

    def on_input(source, condition):
        line = sys.stdin.readline()
        if not line:
            loop.quit()
            return False
        backend.command(line.strip())
        return True

    GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, on_input)
    say("ready")
    loop.run()
    del name


if __name__ == "__main__":
    main()
