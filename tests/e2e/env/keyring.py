#!/usr/bin/python3
"""Reads or clears the Secret Service items of the session's keyring.

  keyring.py list    prints a JSON list of {"label", "attributes", "secret"}
  keyring.py clear   deletes every item of the default collection
"""
import json
import sys

import dbus

BUS = "org.freedesktop.secrets"
SERVICE = "org.freedesktop.Secret.Service"
ITEM = "org.freedesktop.Secret.Item"


def items(bus):
    service = dbus.Interface(bus.get_object(BUS, "/org/freedesktop/secrets"), SERVICE)
    unlocked, locked = service.SearchItems(dbus.Dictionary({}, signature="ss"))
    return service, list(unlocked) + list(locked)


def main():
    bus = dbus.SessionBus()
    service, paths = items(bus)
    if sys.argv[1] == "clear":
        for p in paths:
            dbus.Interface(bus.get_object(BUS, p), ITEM).Delete()
        return
    _, session = service.OpenSession("plain", dbus.String("", variant_level=1))
    out = []
    for p in paths:
        obj = bus.get_object(BUS, p)
        props = dbus.Interface(obj, "org.freedesktop.DBus.Properties")
        secret = dbus.Interface(obj, ITEM).GetSecret(session)
        out.append({
            "label": str(props.Get(ITEM, "Label")),
            "attributes": {str(k): str(v) for k, v in props.Get(ITEM, "Attributes").items()},
            "secret": bytes(secret[2]).decode("utf-8", "replace"),
        })
    print(json.dumps(out, ensure_ascii=False))


if __name__ == "__main__":
    main()
