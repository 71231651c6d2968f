#pragma once
// What start-up builds on its context thread: the configuration (the window `main`), the
// permission set and the embedded front-end.
#include <functional>
#include <string_view>

#include "app/app_id.h"
#include "app/embedded_files.hpp"
#include "app/permissions.hpp"
#include "app/shell_window.hpp"
#include "app/version.h"
#include "common/result.hpp"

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

using ContextBuilder = std::function<AppContext(EmbeddedAssets)>;

// Builds the context with `build` on a thread of its own with an 8 MiB stack, whatever the
// platform gives the first thread (1 MiB on Windows), and waits for it. Fails with the line
// start-up ends with: the thread could not be made, or building threw (what it threw).
Result<AppContext> build_app_context_on_thread(EmbeddedAssets frontend,
                                               const ContextBuilder& build = build_app_context);

}  // namespace fennick::app

namespace fennick::app {

// The context of the running application, set once by start-up before any window exists.
void set_app_context(AppContext context);
const AppContext& app_context();

}  // namespace fennick::app
