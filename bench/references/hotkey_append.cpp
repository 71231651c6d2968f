// The hotkey benchmark's reference: a bare X11 client doing what the quick-append hotkey does. It
// grabs Ctrl+Alt+V on the root window (with the CapsLock and NumLock variants, as the program
// does) and, on each press, reads the clipboard as UTF-8 text and appends it to FILE as one record
// ("- HH:MM text") with open, write, fdatasync and close. Prints "ready" once the grabs hold.
//   fennick_hotkey_append FILE
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>

#include "durable_append.hpp"

namespace {

constexpr xcb_keysym_t KEYSYM_V = 0x0076;
constexpr uint16_t MODIFIERS = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1;
constexpr uint16_t LOCK_VARIANTS[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};

template <class T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

xcb_atom_t atom(xcb_connection_t* conn, const char* name) {
    Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(conn, xcb_intern_atom(conn, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr),
        &std::free);
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// The clipboard's UTF-8 text, asked for at the press's time; empty when its owner has none.
std::string clipboard_text(xcb_connection_t* conn, xcb_window_t window, xcb_timestamp_t time) {
    static const xcb_atom_t clipboard = atom(conn, "CLIPBOARD"), utf8 = atom(conn, "UTF8_STRING"),
                            target = atom(conn, "FENNICK_HOTKEY_APPEND");
    xcb_convert_selection(conn, window, clipboard, utf8, target, time);
    xcb_flush(conn);
    for (;;) {
        Reply<xcb_generic_event_t> event(xcb_wait_for_event(conn), &std::free);
        if (!event) return {};
        if ((event->response_type & ~0x80) != XCB_SELECTION_NOTIFY) continue;
        if (reinterpret_cast<xcb_selection_notify_event_t*>(event.get())->property == XCB_ATOM_NONE) return {};
        Reply<xcb_get_property_reply_t> value(
            xcb_get_property_reply(
                conn, xcb_get_property(conn, 1, window, target, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 24), nullptr),
            &std::free);
        if (!value) return {};
        return std::string(static_cast<const char*>(xcb_get_property_value(value.get())),
                           static_cast<size_t>(xcb_get_property_value_length(value.get())));
    }
}

bool append_record(const char* path, const std::string& text) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char time[8];
    std::strftime(time, sizeof time, "%H:%M", &local);
    return fennick::bench::durable_append(path, "- " + std::string(time) + " " + text + "\n");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fennick_hotkey_append FILE\n");
        return 2;
    }
    xcb_connection_t* conn = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(conn)) {
        std::fprintf(stderr, "fennick_hotkey_append: no X display\n");
        return 1;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(conn)).data;
    const xcb_window_t window = xcb_generate_id(conn);  // receives the clipboard's text
    xcb_create_window(conn, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(conn);
    Reply<xcb_keycode_t> codes(xcb_key_symbols_get_keycode(symbols, KEYSYM_V), &std::free);
    xcb_key_symbols_free(symbols);
    if (!codes || codes.get()[0] == XCB_NO_SYMBOL) return 1;
    const xcb_keycode_t key = codes.get()[0];
    for (uint16_t variant : LOCK_VARIANTS) {
        Reply<xcb_generic_error_t> error(
            xcb_request_check(conn, xcb_grab_key_checked(conn, 1, screen->root, MODIFIERS | variant, key,
                                                         XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)),
            &std::free);
        if (error) {
            std::fprintf(stderr, "fennick_hotkey_append: Ctrl+Alt+V is taken (error %d)\n", error->error_code);
            return 1;
        }
    }
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;) {
        Reply<xcb_generic_event_t> event(xcb_wait_for_event(conn), &std::free);
        if (!event) return 1;
        if ((event->response_type & ~0x80) != XCB_KEY_PRESS) continue;
        const auto* press = reinterpret_cast<xcb_key_press_event_t*>(event.get());
        if (press->detail != key || (press->state & MODIFIERS) != MODIFIERS) continue;
        const std::string text = clipboard_text(conn, window, press->time);
        if (!text.empty() && !append_record(argv[1], text)) std::perror(argv[1]);
    }
}
