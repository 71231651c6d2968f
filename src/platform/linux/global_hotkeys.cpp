// Global hotkeys on Linux: through the desktop portal in a Wayland session whose portal offers
// them, else X11 key grabs. Under Wayland the grabs see only keys typed into X11 windows, so they
// serve there only what the portal cannot, and standard error says so once.
#include "platform/global_hotkeys.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "common/diagnostics.hpp"
#include "platform/linux/desktop_session.hpp"
#include "platform/linux/hotkey_names.hpp"
#include "platform/linux/key_grabs.hpp"
#include "platform/linux/shortcuts_portal.hpp"
#include "platform/portable/hotkey_registry.hpp"

namespace fennick::platform {

namespace {

std::vector<std::string> registered_texts(const std::vector<HotkeyRegistration>& hotkeys) {
    const auto& entries = hotkey_registry().entries;
    std::vector<std::string> texts;
    for (const HotkeyRegistration& h : hotkeys)
        if (std::any_of(entries.begin(), entries.end(), [&](const auto& e) { return e.id == h.hotkey.id; }))
            texts.push_back(h.text);
    return texts;
}

// Each hotkey on its own: one the X server refuses leaves the others grabbed.
void grab_instead(const std::vector<HotkeyRegistration>& hotkeys, const Error& why, const RefusalReport& refused) {
    refused(why);
    std::vector<std::uint32_t> ids;
    for (const HotkeyRegistration& h : hotkeys) ids.push_back(h.hotkey.id);
    forget_hotkeys(hotkey_registry(), ids);
    std::string last_refusal;
    for (const HotkeyRegistration& h : hotkeys) {
        auto grabbed = grab_global_hotkeys({h}, hotkey_registry().handler);
        if (grabbed || grabbed.error().message() == last_refusal) continue;
        last_refusal = grabbed.error().message();
        refused(grabbed.error());
    }
    if (auto grabbed = registered_texts(hotkeys); !grabbed.empty()) report_line(key_grab_notice(grabbed));
}

}  // namespace

void register_global_hotkeys(const std::vector<HotkeyRegistration>& hotkeys, HotkeyHandler handler,
                             RefusalReport refused) {
    if (!wayland_session()) {
        if (auto grabbed = grab_global_hotkeys(hotkeys, std::move(handler)); !grabbed) refused(grabbed.error());
        return;
    }
    probe_shortcuts_portal([hotkeys, handler = std::move(handler), refused = std::move(refused)](bool offered) mutable {
        if (offered) {
            bind_portal_shortcuts(hotkeys, std::move(handler), refused,
                                  [refused](const std::vector<HotkeyRegistration>& unserved, const Error& why) {
                                      grab_instead(unserved, why, refused);
                                  });
            return;
        }
        if (auto grabbed = grab_global_hotkeys(hotkeys, std::move(handler)); !grabbed) refused(grabbed.error());
        if (auto grabbed = registered_texts(hotkeys); !grabbed.empty())
            report_line("the desktop has no global shortcuts portal; " + key_grab_notice(grabbed));
    });
}

}  // namespace fennick::platform
