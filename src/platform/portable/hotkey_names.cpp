/*
 * Joins hotkey texts with commas and a final "and"; one text takes the singular, none gives just
 * "hotkeys ".
 */
#include "platform/portable/hotkey_names.hpp"

namespace fennick::platform {

std::string hotkeys_named(const std::vector<std::string>& texts) {
    std::string out = texts.size() == 1 ? "hotkey " : "hotkeys ";
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) out += i + 1 == texts.size() ? " and " : ", ";
        out += texts[i];
    }
    return out;
}

}  // namespace fennick::platform
