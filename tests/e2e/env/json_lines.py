"""What the suite's D-Bus stand-ins print: one JSON line per event, dbus-python's values as JSON's."""
import json

import dbus


def say(entry):
    print(json.dumps(entry, ensure_ascii=False), flush=True)


def plain(value):
    """dbus-python's values as JSON ones."""
    if isinstance(value, (dbus.Dictionary, dict)):
        return {str(k): plain(v) for k, v in value.items()}
    if isinstance(value, (dbus.Array, dbus.Struct, list, tuple)):
        return [plain(v) for v in value]
    if isinstance(value, (dbus.Boolean, bool)):
        return bool(value)
    if isinstance(value, (int, dbus.Int32, dbus.UInt32, dbus.Int64, dbus.UInt64)):
        return int(value)
    return str(value)
