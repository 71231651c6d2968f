/*
 * Spells a hotkey as the portal's preferred trigger: XKB writes the key's name into a 64-byte
 * buffer, and each modifier present is put in front in a fixed order, CTRL, ALT, SHIFT, LOGO.
 */
#include "platform/linux/preferred_trigger.hpp"

#include <xkbcommon/xkbcommon.h>

#include <array>

namespace fennick::platform {

std::optional<std::string> preferred_trigger(const Hotkey& hotkey) {
    std::array<char, 64> name{};
    const int length = xkb_keysym_get_name(hotkey.keysym, name.data(), name.size());
    // The length is the name's full length, as snprintf reports it, so 64 or more means the buffer
    // cut the name short.
    if (length <= 0 || static_cast<std::size_t>(length) >= name.size() || hotkey.keysym == XKB_KEY_NoSymbol)
        return std::nullopt;
    // Unnamed keysyms come back as their number ("0x12345678"), which no desktop reads as a key.
    if (name[0] == '0' && name[1] == 'x') return std::nullopt;
    std::string trigger;
    if (hotkey.modifiers & modifier_ctrl) trigger += "CTRL+";
    if (hotkey.modifiers & modifier_alt) trigger += "ALT+";
    if (hotkey.modifiers & modifier_shift) trigger += "SHIFT+";
    if (hotkey.modifiers & modifier_super) trigger += "LOGO+";
    return trigger.append(name.data(), static_cast<std::size_t>(length));
}

}  // namespace fennick::platform
