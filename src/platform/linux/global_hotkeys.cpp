// Global hotkeys on Linux: X11 key grabs in an X11 session; in a Wayland session through the
// desktop portal, where the grabs serve only what the portal cannot (they see only keys typed
// into X11 windows there).
#include "platform/global_hotkeys.hpp"

#include <utility>

#include "platform/linux/desktop_session.hpp"
#include "platform/linux/key_grabs.hpp"
#include "platform/linux/portal_hotkeys.hpp"

namespace fennick::platform {

void register_global_hotkeys(const std::vector<HotkeyRegistration>& hotkeys, HotkeyHandler handler,
                             RefusalReport refused) {
    if (wayland_session()) return serve_through_portal(hotkeys, std::move(handler), std::move(refused));
    if (auto grabbed = grab_global_hotkeys(hotkeys, std::move(handler)); !grabbed) refused(grabbed.error());
}

}  // namespace fennick::platform
