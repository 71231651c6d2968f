#!/usr/bin/python3
"""KDE's kglobalaccel as System Settings' shortcut page sees and changes it, for the tests.

Usage: kglobalaccel.py components
       kglobalaccel.py shortcuts <component>     [{"name": ..., "keys": ["Ctrl+Alt+K", ...]}, ...]
       kglobalaccel.py active <component>        true while a running program holds its keys
       kglobalaccel.py set <component> <action> <key>   as the page does when the user sets a key
       kglobalaccel.py forget <component>        every action of it unregistered
Answers one JSON value on standard output. A key is written "Ctrl+Alt+K" (modifiers and a letter).
"""
import json
import sys

import dbus

SERVICE = "org.kde.kglobalaccel"
MODIFIERS = {"Shift": 0x02000000, "Ctrl": 0x04000000, "Alt": 0x08000000, "Meta": 0x10000000}


def qt_key(text):
    *mods, letter = text.split("+")
    key = ord(letter.upper())
    for m in mods:
        key |= MODIFIERS[m]
    return key


def key_text(key):
    mods = [name for name, bit in MODIFIERS.items() if key & bit]
    base = key & ~sum(MODIFIERS.values())
    return "+".join(mods + [chr(base) if 0x20 < base < 0x7f else hex(base)])


def main():
    bus = dbus.SessionBus()
    accel = dbus.Interface(bus.get_object(SERVICE, "/kglobalaccel"), "org.kde.KGlobalAccel")

    def component(name):
        return dbus.Interface(bus.get_object(SERVICE, f"/component/{name}"), "org.kde.kglobalaccel.Component")

    def known(name):
        return any(str(p).rsplit("/", 1)[-1] == name for p in accel.allComponents())

    what, args = sys.argv[1], sys.argv[2:]
    if what in ("shortcuts", "forget") and not known(args[0]):
        answer = []
    elif what == "components":
        answer = sorted(str(p).rsplit("/", 1)[-1] for p in accel.allComponents())
    elif what == "shortcuts":
        answer = sorted(({"name": str(info[0]), "keys": [key_text(int(k)) for k in info[6] if int(k)]}
                         for info in component(args[0]).allShortcutInfos()), key=lambda s: s["name"])
    elif what == "active":
        answer = bool(component(args[0]).isActive())
    elif what == "set":
        name, action, key = args
        accel.setForeignShortcutKeys(
            dbus.Array([name, action, "", ""], signature="s"),
            dbus.Array([dbus.Struct((dbus.Array([qt_key(key), 0, 0, 0], signature="i"),), signature="ai")],
                       signature="(ai)"))
        answer = True
    elif what == "forget":
        names = [str(n) for n in component(args[0]).shortcutNames()]
        for n in names:
            accel.unregister(args[0], n)
        answer = names
    else:
        raise SystemExit(f"unknown request {what}")
    print(json.dumps(answer))


if __name__ == "__main__":
    main()
