#include "runtime/runtime.hpp"

#include "runtime/serial_queue.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <latch>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Runs `f` as a job and waits for its value.
template <class F>
auto on_pool(F f) -> decltype(f()) {
    auto promise = std::make_shared<std::promise<decltype(f())>>();
    auto future = promise->get_future();
    fennick::run_on_blocking_pool([promise, f] { promise->set_value(f()); });
    EXPECT_EQ(future.wait_for(5s), std::future_status::ready);
    return future.get();
}

}  // namespace

TEST(Runtime, RunsTheJob) {
    EXPECT_EQ(on_pool([] { return 7; }), 7);
}

TEST(Runtime, ThrowingJobIsReportedAndTheProcessGoesOn) {
    std::string err;
    {
        fennick::testing::ReportedLines reported;
        fennick::run_on_blocking_pool([] { throw std::runtime_error("boom in task"); });
        fennick::run_on_blocking_pool([] { throw std::logic_error("boom in fn"); });
        // Poll until both reports are there (or give up after half a minute on a loaded machine).
        for (int i = 0; i < 3000; ++i) {
            err = reported.text();
            if (err.find("boom in task") != std::string::npos && err.find("boom in fn") != std::string::npos) break;
            std::this_thread::sleep_for(10ms);
        }
    }
    EXPECT_NE(err.find("task failed: boom in task\n"), std::string::npos) << err;
    EXPECT_NE(err.find("task failed: boom in fn\n"), std::string::npos) << err;
    EXPECT_EQ(on_pool([] { return 1 + 2; }), 3);
}

TEST(Runtime, CatchTaskFailureGivesValueOrTheFailureText) {
    using fennick::Result;
    EXPECT_EQ(fennick::catch_task_failure([]() -> Result<int> { return 42; }).value(), 42);
    auto thrown = fennick::catch_task_failure([]() -> Result<int> { throw std::runtime_error("blocking failed"); });
    ASSERT_FALSE(thrown.ok());
    EXPECT_EQ(thrown.error().message(), "task failed: blocking failed");
    auto other = fennick::catch_task_failure([]() -> Result<int> { throw 3; });
    EXPECT_EQ(other.error().message(), "task failed: unknown exception");
}

TEST(Runtime, BlockedJobsWaitSideBySide) {
    // Far more blocked jobs than cores: each holds only its own thread, so all of them are waiting
    // at once; a pool that ran them one by one would never let the first one through.
    constexpr int JOBS = 64;
    std::latch all_waiting(JOBS);
    std::vector<std::future<bool>> done;
    for (int i = 0; i < JOBS; ++i) {
        auto promise = std::make_shared<std::promise<bool>>();
        done.push_back(promise->get_future());
        fennick::run_on_blocking_pool([promise, &all_waiting] {
            all_waiting.count_down();
            // Bounded only so that a pool without room fails the test instead of hanging it.
            const auto give_up = std::chrono::steady_clock::now() + 60s;
            while (!all_waiting.try_wait() && std::chrono::steady_clock::now() < give_up) std::this_thread::yield();
            promise->set_value(all_waiting.try_wait());
        });
    }
    for (auto& d : done) EXPECT_TRUE(d.get());
}

TEST(Runtime, HangingJobsDoNotDelayOtherWork) {
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();
    std::atomic<int> hanging_done{0};
    for (int i = 0; i < 32; ++i) {
        fennick::run_on_blocking_pool([gate, &hanging_done] {
            gate.wait();
            ++hanging_done;
        });
    }
    // The pool still answers, while every one of them hangs.
    EXPECT_EQ(on_pool([] { return 2 + 3; }), 5);
    EXPECT_EQ(on_pool([] { return 1; }), 1);
    EXPECT_EQ(hanging_done.load(), 0);
    release.set_value();
    for (int i = 0; i < 500 && hanging_done.load() < 32; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(hanging_done.load(), 32);
}

TEST(Runtime, WhatAJobOwnsIsReleasedWhenItEnds) {
    auto owned = std::make_shared<int>(1);
    std::weak_ptr<int> watch = owned;
    std::promise<void> ran;
    fennick::run_on_blocking_pool([owned = std::move(owned), &ran] { ran.set_value(); });
    ASSERT_EQ(ran.get_future().wait_for(5s), std::future_status::ready);
    for (int i = 0; i < 500 && !watch.expired(); ++i) std::this_thread::sleep_for(2ms);
    EXPECT_TRUE(watch.expired()) << "an idle thread must not keep its last job alive";
}

#ifndef _WIN32
namespace {

// In a death-test child: a job and a queue's job without room for a thread, then with room again.
[[noreturn]] void drop_then_resume() {
    const rlimit before = fennick::testing::leave_no_room_for_threads();
    auto owned = std::make_shared<int>(0);
    std::weak_ptr<int> job_watch = owned;
    const bool started = fennick::run_on_blocking_pool([owned] {});
    owned.reset();
    fennick::SerialQueue queue;
    auto queued = std::make_shared<int>(0);
    std::weak_ptr<int> queue_watch = queued;
    queue.post([queued] {});
    queued.reset();
    const bool dropped = !started && job_watch.expired() && queue_watch.expired();

    ::setrlimit(RLIMIT_AS, &before);
    std::promise<void> pool_ran;
    std::promise<void> queue_ran;
    fennick::run_on_blocking_pool([&] { pool_ran.set_value(); });
    queue.post([&] { queue_ran.set_value(); });
    const bool resumed = pool_ran.get_future().wait_for(5s) == std::future_status::ready &&
                         queue_ran.get_future().wait_for(5s) == std::future_status::ready;
    std::fprintf(stderr, "dropped %d resumed %d\n", dropped, resumed);
    std::_Exit(dropped && resumed ? 0 : 1);
}

}  // namespace
#endif

// No room for another thread: the job is dropped at once (what it owns released, the failure on
// standard error), a serial queue drops what waits in it, and both work again once threads fit.
TEST(RuntimeDeathTest, WithoutRoomForAThreadJobsAreDroppedAndWorkResumes) {
    FENNICK_SKIP_ON_WINDOWS("no address-space limit to leave no room for a thread, no fork for a death test");
#ifndef _WIN32
    if (!fennick::testing::ADDRESS_SPACE_CAN_BE_CAPPED) GTEST_SKIP() << "sanitizer build";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(drop_then_resume(), ::testing::ExitedWithCode(0), "task failed: .*task failed: .*dropped 1 resumed 1");
#endif
}
