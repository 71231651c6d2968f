// The context is built on a thread of its own; what stops it there is what start-up's line says.
#include "app/app_context.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>

namespace fennick::app {
namespace {

// The builder runs on a separate thread, and the thread id captured inside it shows it was not the
// caller's thread; its result comes back as the context.
TEST(AppContextOnThread, TheContextIsBuiltOnAThreadOfItsOwn) {
    std::thread::id built_on;
    auto context = build_app_context_on_thread({}, [&](EmbeddedAssets frontend) {
        built_on = std::this_thread::get_id();
        return build_app_context(frontend);
    });
    ASSERT_TRUE(context) << context.error().message();
    EXPECT_EQ(context->main_window.label, "main");
    EXPECT_NE(built_on, std::this_thread::get_id());
}

// Whatever the builder throws becomes an error with a fixed prefix: the what() text of a
// std::exception, or a fixed phrase for any other thrown value.
TEST(AppContextOnThread, AFailureSaysWhatBuildingThrew) {
    const struct {
        std::function<void()> fault;
        std::string line;
    } cases[] = {
        {[] { throw std::runtime_error("the permission table names no window"); },
         "failed to create the application context: the permission table names no window"},
        {[] { throw std::bad_alloc(); }, "failed to create the application context: std::bad_alloc"},
        {[] { throw 42; }, "failed to create the application context: an exception that is not a std::exception"},
    };
    for (const auto& c : cases) {
        auto context = build_app_context_on_thread({}, [&](EmbeddedAssets) -> AppContext {
            c.fault();
            // This return only gives the lambda its type; c.fault throws first in every case.
            return {};
        });
        ASSERT_FALSE(context) << c.line;
        EXPECT_EQ(context.error().message(), c.line);
    }
}

}  // namespace
}  // namespace fennick::app
