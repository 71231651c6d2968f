/*
 * Counts XdndEnter client messages through a native event filter that the first call to
 * drag_entries installs and keeps for the rest of the process. Each later call reads the same
 * counter; without an X11 connection or the atom it stays absent and the answer is 0.
 */
#include "platform/drag_entries.hpp"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace fennick::platform {

namespace {

// Counts the XdndEnter messages sent to the program's windows, before Qt handles them.
class XdndEnterCounter : public QAbstractNativeEventFilter {
public:
    explicit XdndEnterCounter(xcb_atom_t enter) : enter_(enter) {}
    std::uint64_t count = 0;

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t") return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        // Masking off the high bit also counts messages delivered by another client's SendEvent,
        // which is how drag sources send Xdnd messages.
        if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE) return false;
        if (reinterpret_cast<const xcb_client_message_event_t*>(event)->type == enter_) ++count;
        // Always false, so Qt still handles the drag as usual.
        return false;
    }

private:
    xcb_atom_t enter_;
};

XdndEnterCounter* install() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* conn = x11 ? x11->connection() : nullptr;
    // Under Qt's Wayland platform there is no X11 connection, so nothing is counted.
    if (!conn) return nullptr;
    const char name[] = "XdndEnter";
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(conn, xcb_intern_atom(conn, 0, std::strlen(name), name), nullptr);
    if (!reply) return nullptr;
    auto* counter = new XdndEnterCounter(reply->atom);
    std::free(reply);
    qGuiApp->installNativeEventFilter(counter);
    return counter;
}

}  // namespace

std::uint64_t drag_entries() {
    static XdndEnterCounter* counter = install();
    return counter ? counter->count : 0;
}

}  // namespace fennick::platform
