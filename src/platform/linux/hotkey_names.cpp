/*
 * Builds the phrase that names a list of hotkeys, and the X11 key-grab notice that starts with it.
 */
#include "platform/linux/hotkey_names.hpp"

namespace fennick::platform {

std::string hotkeys_named(const std::vector<std::string>& texts) {
    std::string out = texts.size() == 1 ? "hotkey " : "hotkeys ";
    for (std::size_t i = 0; i < texts.size(); ++i) {
        // Example: A, B and C give "hotkeys A, B and C"; the last pair is joined by " and ".
        if (i > 0) out += i + 1 == texts.size() ? " and " : ", ";
        out += texts[i];
    }
    return out;
}

std::string key_grab_notice(const std::vector<std::string>& texts) {
    return hotkeys_named(texts) + ": using X11 key grabs, which see keys only while an X11 window has the focus";
}

}  // namespace fennick::platform
