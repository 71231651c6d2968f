/*
 * Builds the start-up context: the main window's options, the permission set and the embedded
 * front end. It can build it on a thread of its own with an 8 MiB stack.
 * build_app_context_on_thread runs the builder there, catches anything it throws, and turns a
 * failed thread or a throw into an error line. The running context lives in a function-local
 * static: set_app_context replaces it, and app_context returns a reference to it.
 */
#include "app/app_context.hpp"

#include <exception>
#include <optional>

#include "common/shared_facts.hpp"
#include "platform/thread_with_stack.hpp"
#include "runtime/runtime.hpp"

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
    // Smallest size the user can shrink the main window to.
    context.main_window.min_width = 340;
    context.main_window.min_height = 300;
    context.permissions = default_permission_set();
    context.frontend = frontend;
    return context;
}

Result<AppContext> build_app_context_on_thread(EmbeddedAssets frontend, const ContextBuilder& build) {
    constexpr std::size_t STACK_SIZE = 8 * 1024 * 1024;
    std::optional<AppContext> context;
    std::exception_ptr thrown;
    auto ran = platform::run_on_thread_with_stack(STACK_SIZE, [&] {
        // Whatever the builder throws is caught on the builder thread and carried back, to be
        // reported as an error line.
        try {
            context = build(frontend);
        } catch (...) {
            thrown = std::current_exception();
        }
    });
    // This path means the builder never ran, so `context` is still empty.
    if (!ran) return fail("unable to create thread with 8MiB stack: " + ran.error().message());
    if (thrown)
        return fail("failed to create the application context: " +
                    exception_what(thrown).value_or("an exception that is not a std::exception"));
    // Reached only when the builder returned, so `context` holds a value.
    return std::move(*context);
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
