// Global hotkeys on Linux: through the desktop portal in a Wayland session whose portal offers
// them (X11 key grabs there only see keys typed into X11 windows), else X11 key grabs.
#include "platform/global_hotkeys.hpp"

#include <utility>

#include "platform/linux/desktop_session.hpp"
#include "platform/linux/shortcuts_portal.hpp"
#include "platform/linux/key_grabs.hpp"

namespace fennick::platform {

void register_global_hotkeys(const std::vector<HotkeyRegistration>& hotkeys, HotkeyHandler handler,
                             RegistrationDone done) {
    if (!wayland_session()) return done(grab_global_hotkeys(hotkeys, std::move(handler)));
    probe_shortcuts_portal([hotkeys, handler = std::move(handler), done = std::move(done)](bool offered) mutable {
        if (offered)
            bind_portal_shortcuts(hotkeys, std::move(handler), std::move(done));
        else
            done(grab_global_hotkeys(hotkeys, std::move(handler)));
    });
}

}  // namespace fennick::platform
