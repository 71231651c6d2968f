#include <gtest/gtest.h>

#include <pthread.h>

#include <thread>

#include "platform/thread_with_stack.hpp"

namespace fennick::platform {
namespace {

TEST(ThreadWithStack, RunsTheBodyOnAThreadWithThatStackAndWaits) {
    constexpr std::size_t stack = 24 * 1024 * 1024;  // more than a thread gets by default
    std::thread::id ran_on;
    std::size_t got = 0;
    ASSERT_TRUE(run_on_thread_with_stack(stack, [&] {
        ran_on = std::this_thread::get_id();
        pthread_attr_t attr;
        pthread_getattr_np(pthread_self(), &attr);
        pthread_attr_getstacksize(&attr, &got);
        pthread_attr_destroy(&attr);
    }));
    EXPECT_NE(ran_on, std::thread::id{});
    EXPECT_NE(ran_on, std::this_thread::get_id());
    EXPECT_GE(got, stack);
}

TEST(ThreadWithStack, AThreadThatCannotBeMadeIsTheSystemsReason) {
    bool ran = false;
    auto r = run_on_thread_with_stack(1, [&] { ran = true; });  // below the smallest stack there is
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "Invalid argument");
    EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace fennick::platform
