#!/usr/bin/python3
"""A D-Bus service that does not answer: hanging_service.py NAME [SECONDS].

It owns NAME on the session bus of DBUS_SESSION_BUS_ADDRESS and keeps every method call it gets
unanswered, as a hung daemon does (the callers wait for their D-Bus time-out); given SECONDS, it
answers each call that long after it came, with an error. Prints "ready" once it owns the name,
then "held <interface>.<member>" for every call it keeps.
"""
import sys

import dbus
import dbus.lowlevel
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib


def main():
    name = sys.argv[1]
    delay_ms = int(float(sys.argv[2]) * 1000) if len(sys.argv) > 2 else None
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    held = []

    def answer_later(connection, message):
        def send():
            connection.send_message(dbus.lowlevel.ErrorMessage(message, "org.freedesktop.DBus.Error.Failed", "held"))
            return False
        GLib.timeout_add(delay_ms, send)

    def swallow(connection, message):
        if isinstance(message, dbus.lowlevel.MethodCallMessage):
            print(f"held {message.get_interface()}.{message.get_member()}", flush=True)
            if delay_ms is None:
                held.append(message)  # kept, never answered
            else:
                answer_later(connection, message)
            return dbus.lowlevel.HANDLER_RESULT_HANDLED
        return dbus.lowlevel.HANDLER_RESULT_NOT_YET_HANDLED

    bus.add_message_filter(swallow)
    reply = bus.request_name(name, dbus.bus.NAME_FLAG_DO_NOT_QUEUE)
    if reply != dbus.bus.REQUEST_NAME_REPLY_PRIMARY_OWNER:
        sys.exit(f"cannot own {name}")
    print("ready", flush=True)
    GLib.MainLoop().run()


if __name__ == "__main__":
    main()
