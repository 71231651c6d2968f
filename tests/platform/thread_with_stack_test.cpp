#include <gtest/gtest.h>

#include <thread>

#include "platform/thread_with_stack.hpp"
#include "test_support.hpp"

namespace fennick::platform {
namespace {

// 16 MiB on the stack overflows a thread of the default size (8 MiB here, 1 MiB on Windows).
void use_16_mib_of_stack(std::size_t& sum) {
    volatile char buffer[16 * 1024 * 1024];
    buffer[0] = 1;
    buffer[sizeof buffer - 1] = 2;
    sum = static_cast<std::size_t>(buffer[0] + buffer[sizeof buffer - 1]);
}

TEST(ThreadWithStack, RunsTheBodyOnAThreadWithThatStackAndWaits) {
    std::thread::id ran_on;
    std::size_t sum = 0;
    ASSERT_TRUE(run_on_thread_with_stack(24 * 1024 * 1024, [&] {
        ran_on = std::this_thread::get_id();
        use_16_mib_of_stack(sum);
    }));
    EXPECT_NE(ran_on, std::thread::id{});
    EXPECT_NE(ran_on, std::this_thread::get_id());
    EXPECT_EQ(sum, 3u);
}

TEST(ThreadWithStack, AThreadThatCannotBeMadeIsTheSystemsReason) {
    FENNICK_SKIP_ON_WINDOWS("Windows rounds every stack size up, so no size is refused");
    bool ran = false;
    auto r = run_on_thread_with_stack(1, [&] { ran = true; });  // below the smallest stack there is
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "Invalid argument");
    EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace fennick::platform
