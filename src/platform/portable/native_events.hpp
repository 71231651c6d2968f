#pragma once
// The system's own events as Qt receives them, before Qt handles them.
#include <QByteArray>

#include <functional>

namespace fennick::platform {

// Sees every native event on the UI thread: Qt's name of its type and the system's message; true
// for an event it consumed.
using NativeEventFilter = std::function<bool(const QByteArray& type, void* message)>;

// Installs `filter` in the running application; a later call replaces it.
void filter_native_events(NativeEventFilter filter);

}  // namespace fennick::platform
