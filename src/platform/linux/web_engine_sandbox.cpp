/*
 * Predicts whether the web engine will refuse to start as root, from the user id,
 * QTWEBENGINE_DISABLE_SANDBOX and the switches in QTWEBENGINE_CHROMIUM_FLAGS, and gives the text
 * to show instead.
 */
#include "platform/linux/web_engine_sandbox.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "platform/qt_platform.hpp"

namespace fennick::platform {

namespace {

// Splits the flags on spaces, tabs and newlines and compares whole words, so "--no-sandbox-x" does
// not count; empty or all-blank flags hold no switch.
bool has_switch(std::string_view flags, std::string_view name) {
    constexpr std::string_view blanks = " \t\n";
    while (!flags.empty()) {
        const size_t start = flags.find_first_not_of(blanks);
        if (start == std::string_view::npos) break;
        flags.remove_prefix(start);
        const size_t end = std::min(flags.find_first_of(blanks), flags.size());
        if (flags.substr(0, end) == name) return true;
        flags.remove_prefix(end);
    }
    return false;
}

}  // namespace

bool web_engine_sandbox_refuses(bool root, bool disable_variable_set, std::string_view chromium_flags) {
    return root && !disable_variable_set && !has_switch(chromium_flags, "--no-sandbox");
}

std::string web_engine_refusal() {
    const char* flags = std::getenv("QTWEBENGINE_CHROMIUM_FLAGS");
    // An empty answer means the engine is expected to start.
    if (!web_engine_sandbox_refuses(getuid() == 0, std::getenv("QTWEBENGINE_DISABLE_SANDBOX") != nullptr,
                                    flags ? flags : ""))
        return {};
    return "the web engine does not run as root with its sandbox: start Fennick as your own user, or set "
           "QTWEBENGINE_DISABLE_SANDBOX=1 to run it without the sandbox";
}

}  // namespace fennick::platform
