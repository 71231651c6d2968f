#!/usr/bin/python3
"""Records every menu that an application on the accessibility bus shows, as a screen reader reads it.

Prints "ready" once it listens, then one line per menu shown and one per menu hidden:
  shown PATH {"entries": [...]}   each entry "-" for a separator, else {"name": ..., "enabled": ...}
  hidden PATH
The application tells the bus only while an assistive technology listens, or when it is told to
(Qt: QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1); start this before it.
"""
import json

import dbus
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

ACCESSIBLE = "org.a11y.atspi.Accessible"
PROPERTIES = "org.freedesktop.DBus.Properties"
# AT-SPI's state bit for a control that answers to the user (Qt sets it for an enabled action).
STATE_SENSITIVE = 24
MENU_ROLES = {"menu", "popup menu"}


def accessibility_bus():
    session = dbus.SessionBus()
    launcher = session.get_object("org.a11y.Bus", "/org/a11y/bus")
    return dbus.bus.BusConnection(str(launcher.GetAddress(dbus_interface="org.a11y.Bus")))


def main():
    DBusGMainLoop(set_as_default=True)
    bus = accessibility_bus()

    def node(name, path):
        return bus.get_object(name, path, introspect=False)

    def entry(name, path):
        item = node(name, path)
        if str(item.GetRoleName(dbus_interface=ACCESSIBLE)) == "separator":
            return "-"
        states = [int(s) for s in item.GetState(dbus_interface=ACCESSIBLE)]
        return {
            "name": str(item.Get(ACCESSIBLE, "Name", dbus_interface=PROPERTIES)),
            "enabled": bool(states[STATE_SENSITIVE // 32] & (1 << STATE_SENSITIVE % 32)),
        }

    def state_changed(state, on, _detail2, _data, *_rest, sender=None, path=None):
        if str(state) != "showing":
            return
        if not int(on):
            print("hidden", path, flush=True)
            return
        shown = node(sender, path)
        if str(shown.GetRoleName(dbus_interface=ACCESSIBLE)) not in MENU_ROLES:
            return
        entries = [entry(str(n), str(p)) for n, p in shown.GetChildren(dbus_interface=ACCESSIBLE)]
        print("shown", path, json.dumps({"entries": entries}, ensure_ascii=False), flush=True)

    bus.add_signal_receiver(state_changed, signal_name="StateChanged", dbus_interface="org.a11y.atspi.Event.Object",
                            sender_keyword="sender", path_keyword="path")
    registry = bus.get_object("org.a11y.atspi.Registry", "/org/a11y/atspi/registry")
    registry.RegisterEvent("object:state-changed:showing", dbus.Array([], signature="s"), "",
                           dbus_interface="org.a11y.atspi.Registry")
    print("ready", flush=True)
    GLib.MainLoop().run()


if __name__ == "__main__":
    main()
