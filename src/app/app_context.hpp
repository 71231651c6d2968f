#pragma once
// What start-up builds on its context thread: the configuration (the window `main`), the
// permission set and the embedded front-end.
#include <string_view>

#include "app/app_id.h"
#include "app/embedded_files.hpp"
#include "app/permissions.hpp"
#include "app/shell_window.hpp"
#include "app/version.h"

namespace fennick::app {

inline constexpr std::string_view PRODUCT_VERSION = FENNICK_VERSION;
// Also the name that one running instance holds on the session bus.
inline constexpr std::string_view APP_IDENTIFIER = FENNICK_APP_ID;

struct AppContext {
    WindowOptions main_window;
    PermissionSet permissions;
    EmbeddedAssets frontend;
};

AppContext build_app_context(EmbeddedAssets frontend);

}  // namespace fennick::app

namespace fennick::app {

// The context of the running application, set once by start-up before any window exists.
void set_app_context(AppContext context);
const AppContext& app_context();

}  // namespace fennick::app
