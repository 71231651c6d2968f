#pragma once
// What start-up builds on its context thread: the configuration (the window `main`), the
// permission set, the embedded front-end and the default window icon.
#include <array>
#include <cstdint>
#include <string>

#include "app/app_id.h"
#include "app/embedded_files.hpp"
#include "app/permissions.hpp"
#include "app/version.h"

namespace fennick::app {

inline constexpr std::string_view PRODUCT_NAME = "Fennick";
inline constexpr std::string_view PRODUCT_VERSION = FENNICK_VERSION;
inline constexpr std::string_view PACKAGE_NAME = "fennick";
// Also the name that one running instance holds on the session bus.
inline constexpr std::string_view APP_IDENTIFIER = FENNICK_APP_ID;

// Options of a window; sizes are logical pixels.
struct WindowOptions {
    std::string label;
    std::string url;  // an application path, "/" for the front-end's root
    std::string title;
    int width = 800, height = 600;
    int min_width = 0, min_height = 0;
    bool center = false;
    bool focus = true;
    bool resizable = true;
    bool decorations = true;
    bool transparent = false;
    bool shadow = true;
    bool visible = true;
};

// 16 x 16 pixels, RGBA, rows top to bottom, alpha not premultiplied.
using DefaultIcon = std::array<std::uint8_t, 16 * 16 * 4>;
const DefaultIcon& default_window_icon();

struct AppContext {
    WindowOptions main_window;
    PermissionSet permissions;
    EmbeddedAssets frontend;
    const DefaultIcon* icon = nullptr;
};

AppContext build_app_context(EmbeddedAssets frontend);

}  // namespace fennick::app

namespace fennick::app {

// The context of the running application, set once by start-up before any window exists.
void set_app_context(AppContext context);
const AppContext& app_context();

}  // namespace fennick::app
