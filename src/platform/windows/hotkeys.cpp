// RegisterHotKey for the calling thread and the WM_HOTKEY messages of the keys it took.
#include "platform/windows/hotkeys.hpp"

#include <string>
#include <utility>
#include <vector>

namespace fennick::platform {

namespace {

// The id given to RegisterHotKey for each key.
std::vector<std::pair<int, NativeKey>>& hotkeys() {
    // Pairs each RegisterHotKey id with its key in registration order; the list only grows, and
    // windows_hotkey_of searches it, so an entry exists only for a key the system accepted.
    static std::vector<std::pair<int, NativeKey>> list;
    return list;
}

UINT win_mods(std::uint32_t modifiers) {
    // MOD_NOREPEAT is always set, so holding the combination down yields one WM_HOTKEY, not a
    // stream of them.
    UINT m = MOD_NOREPEAT;
    if (modifiers & modifier_ctrl) m |= MOD_CONTROL;
    if (modifiers & modifier_alt) m |= MOD_ALT;
    if (modifiers & modifier_shift) m |= MOD_SHIFT;
    if (modifiers & modifier_super) m |= MOD_WIN;
    return m;
}

// Returns 0 for a keysym with no mapping here, which the hook turns into nullopt. Letters are
// taken case-free: 'q' gives 'Q', the virtual key of Q; digits keep their value.
UINT win_key(std::uint32_t keysym) {
    if (keysym >= 'a' && keysym <= 'z') return keysym - 'a' + 'A';
    if (keysym >= '0' && keysym <= '9') return keysym;
    // Ranges map in order: 0xffbe gives VK_F1, 0xffbf gives VK_F2, up to 0xffd5 for VK_F24; 0xffb0
    // to 0xffb9 likewise give VK_NUMPAD0 to VK_NUMPAD9.
    if (keysym >= 0xffbe && keysym <= 0xffd5) return VK_F1 + (keysym - 0xffbe);
    if (keysym >= 0xffb0 && keysym <= 0xffb9) return VK_NUMPAD0 + (keysym - 0xffb0);
    switch (keysym) {
        case 0x20: return VK_SPACE;
        case 0xff0d: return VK_RETURN;
        case 0xff09: return VK_TAB;
        case 0xff1b: return VK_ESCAPE;
        case 0xff08: return VK_BACK;
        case 0xffff: return VK_DELETE;
        case 0xff63: return VK_INSERT;
        case 0xff50: return VK_HOME;
        case 0xff57: return VK_END;
        case 0xff55: return VK_PRIOR;
        case 0xff56: return VK_NEXT;
        case 0xff52: return VK_UP;
        case 0xff54: return VK_DOWN;
        case 0xff51: return VK_LEFT;
        case 0xff53: return VK_RIGHT;
        case 0xffab: return VK_ADD;
        case 0xffad: return VK_SUBTRACT;
        case 0xffaa: return VK_MULTIPLY;
        case 0xffaf: return VK_DIVIDE;
        case 0xffae: return VK_DECIMAL;
        case 0xffac: return VK_SEPARATOR;
        case 0xff8d: return VK_RETURN;
        case '-': return VK_OEM_MINUS;
        case '=': return VK_OEM_PLUS;
        case ',': return VK_OEM_COMMA;
        case '.': return VK_OEM_PERIOD;
        case '/': return VK_OEM_2;
        case '`': return VK_OEM_3;
        case '[': return VK_OEM_4;
        case '\\': return VK_OEM_5;
        case ']': return VK_OEM_6;
        case '\'': return VK_OEM_7;
        case ';': return VK_OEM_1;
        default: return 0;
    }
}

Result<void> grab(NativeKey key) {
    // Ids start at 1 and follow the list's size, so the first grabbed key gets 1; a refused key
    // adds no entry, and the next grab tries the same id again.
    const int win_id = static_cast<int>(hotkeys().size()) + 1;
    // A null window sends WM_HOTKEY to the calling thread's queue, so grab must run on the thread
    // whose messages reach the decoder.
    if (!RegisterHotKey(nullptr, win_id, key.modifiers, key.code)) return fail(std::string(HELD_BY_ANOTHER_PROGRAM));
    hotkeys().emplace_back(win_id, key);
    return {};
}

}  // namespace

NativeHotkeyHooks windows_hotkey_hooks() {
    return {[](const Hotkey& s) -> std::optional<NativeKey> {
                const UINT key = win_key(s.keysym);
                if (key == 0) return std::nullopt;
                return NativeKey{key, win_mods(s.modifiers)};
            },
            grab};
}

std::optional<NativeKey> windows_hotkey_of(const MSG& message) {
    if (message.message != WM_HOTKEY) return std::nullopt;
    for (const auto& [win_id, key] : hotkeys())
        if (static_cast<WPARAM>(win_id) == message.wParam) return key;
    return std::nullopt;
}

}  // namespace fennick::platform
