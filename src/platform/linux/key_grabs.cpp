// Global hotkeys on X11: passive key grabs on the root window, and Qt's xcb key events decoded.
#include "platform/linux/key_grabs.hpp"

#include <QGuiApplication>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/portable/hotkey_names.hpp"
#include "platform/portable/hotkey_registry.hpp"
#include "platform/portable/native_events.hpp"

namespace fennick::platform {

namespace {

constexpr uint16_t LOCK_MASK = XCB_MOD_MASK_LOCK;  // CapsLock
constexpr uint16_t NUMLOCK_MASK = XCB_MOD_MASK_2;  // NumLock on the usual keymaps
// X11 grabs match modifiers exactly, so each hotkey is grabbed four times to keep working with
// CapsLock, NumLock or both on.
constexpr uint16_t GRABBED_VARIANTS[] = {0, LOCK_MASK, NUMLOCK_MASK, LOCK_MASK | NUMLOCK_MASK};
// Only Control, Alt (Mod1), Shift and Super (Mod4) take part in matching; lock bits in an event's
// state are masked off.
constexpr uint16_t RELEVANT_MASK = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_4;

// A held combination repeats its press (the release comes once, at the end). A press long after
// the last one is a new press even if its release never reached us.
constexpr xcb_timestamp_t REPEAT_WINDOW_MS = 800;

// down and last_press follow one granted grab's key so that auto-repeated presses are swallowed.
struct Grab {
    NativeKey key;  // keycode and X11 modifier mask
    bool down = false;
    xcb_timestamp_t last_press = 0;
};

// Shared by decode, grab and release_key_grabs; it holds only keys whose grabs were granted in all
// four variants.
std::vector<Grab>& grabs() {
    static std::vector<Grab> list;
    return list;
}

bool decode(const QByteArray& type, void* message) {
    // Qt passes xcb events under this type name; other native events are not touched.
    if (type != "xcb_generic_event_t") return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    // The top bit marks an event sent by another client; it is stripped to get the event kind.
    const uint8_t kind = event->response_type & ~0x80;
    if (kind != XCB_KEY_PRESS && kind != XCB_KEY_RELEASE) return false;
    auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
    const uint16_t mods = key->state & RELEVANT_MASK;
    for (Grab& g : grabs()) {
        // A grab is matched by keycode first; a press also needs the exact modifier set.
        if (g.key.code != key->detail) continue;
        if (kind == XCB_KEY_PRESS) {
            if (g.key.modifiers != mods) continue;
            // Example: a press at 1000 ms sets down; one at 1500 is 500 ms later, under 800, so it
            // is swallowed; one at 2400 is 900 ms after 1500 and dispatches a new press.
            // last_press moves with every press.
            const bool repeat = g.down && key->time - g.last_press < REPEAT_WINDOW_MS;
            g.last_press = key->time;
            if (repeat) return true;
            g.down = true;
            dispatch_hotkey_event(hotkey_registry(), g.key, HotkeyState::pressed);
            return true;
        }
        // A release is matched by keycode alone, since modifiers may be let go first; it counts
        // only for a key that is down, and dispatches once.
        if (!g.down) continue;
        g.down = false;
        dispatch_hotkey_event(hotkey_registry(), g.key, HotkeyState::released);
        return true;
    }
    // false leaves the event for Qt to handle as usual.
    return false;
}

xcb_connection_t* x11_connection() {
    // Null without a Qt GUI application or on a platform other than xcb.
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// Example: ctrl with alt gives Control | Mod1.
uint16_t x11_mods(std::uint32_t modifiers) {
    uint16_t m = 0;
    if (modifiers & modifier_ctrl) m |= XCB_MOD_MASK_CONTROL;
    if (modifiers & modifier_alt) m |= XCB_MOD_MASK_1;
    if (modifiers & modifier_shift) m |= XCB_MOD_MASK_SHIFT;
    if (modifiers & modifier_super) m |= XCB_MOD_MASK_4;
    return m;
}

void ungrab(xcb_connection_t* conn, xcb_window_t root, NativeKey key) {
    for (uint16_t v : GRABBED_VARIANTS)
        xcb_ungrab_key(conn, static_cast<xcb_keycode_t>(key.code), root, static_cast<uint16_t>(key.modifiers) | v);
}

// The root window of the first screen.
xcb_window_t root_of(xcb_connection_t* conn) { return xcb_setup_roots_iterator(xcb_get_setup(conn)).data->root; }

// The key with every lock-key variant of its modifiers, or none of them.
Result<void> grab(xcb_connection_t* conn, xcb_window_t root, NativeKey key) {
    const auto keycode = static_cast<xcb_keycode_t>(key.code);
    const auto mods = static_cast<uint16_t>(key.modifiers);
    xcb_void_cookie_t cookies[4];
    // All four requests go out before any is checked, so their replies come back together.
    for (int i = 0; i < 4; ++i)
        cookies[i] = xcb_grab_key_checked(conn, 1, root, mods | GRABBED_VARIANTS[i], keycode, XCB_GRAB_MODE_ASYNC,
                                          XCB_GRAB_MODE_ASYNC);
    bool refused = false;
    uint8_t code = 0;
    for (auto cookie : cookies) {
        if (xcb_generic_error_t* error = xcb_request_check(conn, cookie)) {
            refused = true;
            code = error->error_code;
            free(error);
        }
    }
    // Any refused variant undoes all four, so a key is grabbed in every variant or in none; code
    // keeps the last error seen.
    if (refused) {
        ungrab(conn, root, key);
        xcb_flush(conn);
        if (code == 10) return fail(std::string(HELD_BY_ANOTHER_PROGRAM));  // BadAccess
        return fail("was refused by the X server (error " + std::to_string(code) + ")");
    }
    grabs().push_back(Grab{key});
    return {};
}

}  // namespace

Result<void> grab_global_hotkeys(const std::vector<HotkeyRegistration>& list, HotkeyHandler handler) {
    xcb_connection_t* conn = x11_connection();
    if (!conn) return fail("global hotkeys need an X11 display, and this session has none");
    filter_native_events(decode);

    const xcb_window_t root = root_of(conn);
    std::unique_ptr<xcb_key_symbols_t, decltype(&xcb_key_symbols_free)> symbols(xcb_key_symbols_alloc(conn),
                                                                                &xcb_key_symbols_free);
    const NativeHotkeyHooks hooks{[&](const Hotkey& s) -> std::optional<NativeKey> {
                                      // xcb_key_symbols_get_keycode returns a malloc'd list ending
                                      // in XCB_NO_SYMBOL; its first keycode is used, and no symbol
                                      // table or no keycode leaves the hotkey unmapped.
                                      std::unique_ptr<xcb_keycode_t, decltype(&free)> codes(
                                          symbols ? xcb_key_symbols_get_keycode(symbols.get(), s.keysym) : nullptr,
                                          &free);
                                      if (!codes || codes.get()[0] == XCB_NO_SYMBOL) return std::nullopt;
                                      return NativeKey{codes.get()[0], x11_mods(s.modifiers)};
                                  },
                                  [&](NativeKey key) { return grab(conn, root, key); }};
    auto registered = register_hotkeys(hotkey_registry(), list, std::move(handler), hooks);
    // Sends the requests still buffered after registration.
    xcb_flush(conn);
    return registered;
}

void release_key_grabs(const std::vector<std::uint32_t>& ids) {
    HotkeyRegistry& registry = hotkey_registry();
    xcb_connection_t* conn = x11_connection();
    for (const auto& e : registry.entries) {
        if (e.service != HotkeyService::key_grab || std::find(ids.begin(), ids.end(), e.id) == ids.end()) continue;
        // Without a connection the grab cannot be let go, but its records are still dropped.
        if (conn) ungrab(conn, root_of(conn), e.key);
        std::erase_if(grabs(), [&](const Grab& g) { return g.key == e.key; });
    }
    if (conn) xcb_flush(conn);
    // The registry entries are erased only after the loop over them ends, so that loop's iteration
    // stays valid.
    std::erase_if(registry.entries, [&](const auto& e) {
        return e.service == HotkeyService::key_grab && std::find(ids.begin(), ids.end(), e.id) != ids.end();
    });
}

std::string key_grab_notice(const std::vector<std::string>& texts) {
    return hotkeys_named(texts) + ": using X11 key grabs, which see keys only while an X11 window has the focus";
}

}  // namespace fennick::platform
