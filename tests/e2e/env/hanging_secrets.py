#!/usr/bin/python3
"""A Secret Service that never answers: it owns org.freedesktop.secrets on the session bus of
DBUS_SESSION_BUS_ADDRESS and keeps every method call it gets unanswered (the callers wait for their
D-Bus time-out), as a hung keyring daemon does. Prints "ready" once it owns the name, then
"held <interface>.<member>" for every call it keeps.
"""
import sys

import dbus
import dbus.lowlevel
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

NAME = "org.freedesktop.secrets"


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    held = []

    def swallow(connection, message):
        if isinstance(message, dbus.lowlevel.MethodCallMessage):
            held.append(message)  # kept, never answered
            print(f"held {message.get_interface()}.{message.get_member()}", flush=True)
            return dbus.lowlevel.HANDLER_RESULT_HANDLED
        return dbus.lowlevel.HANDLER_RESULT_NOT_YET_HANDLED

    bus.add_message_filter(swallow)
    reply = bus.request_name(NAME, dbus.bus.NAME_FLAG_DO_NOT_QUEUE)
    if reply != dbus.bus.REQUEST_NAME_REPLY_PRIMARY_OWNER:
        sys.exit(f"cannot own {NAME}")
    print("ready", flush=True)
    GLib.MainLoop().run()


if __name__ == "__main__":
    main()
