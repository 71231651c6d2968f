#include "app/app_context.hpp"

#include "common/shared_facts.hpp"

namespace fennick::app {

AppContext build_app_context(EmbeddedAssets frontend) {
    AppContext context;
    context.main_window.label = "main";
    context.main_window.url = "/";
    context.main_window.title = "Fennick";
    // Created at the size its page sets at every mount (fitCaptureWindow), and centred as the
    // page centres it: the window is first shown as it stays, without a jump.
    context.main_window.width = shared_facts::CAPTURE_WINDOW_SIZE.width;
    context.main_window.height = shared_facts::CAPTURE_WINDOW_SIZE.height;
    context.main_window.center = true;
    context.main_window.min_width = 340;
    context.main_window.min_height = 300;
    context.permissions = default_permission_set();
    context.frontend = frontend;
    return context;
}

}  // namespace fennick::app

namespace fennick::app {

namespace {
AppContext& stored_context() {
    static AppContext context;
    return context;
}
}  // namespace

void set_app_context(AppContext context) { stored_context() = std::move(context); }
const AppContext& app_context() { return stored_context(); }

}  // namespace fennick::app
