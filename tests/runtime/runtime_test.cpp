#include "runtime/runtime.hpp"

#include "test_support.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <chrono>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>

using namespace std::chrono_literals;

namespace {

asio::awaitable<void> set_promise(std::promise<int>* p, int v) {
    p->set_value(v);
    co_return;
}

asio::awaitable<void> throws() {
    throw std::runtime_error("boom in task");
    co_return;
}

asio::awaitable<int> add_on_blocking_pool(int a, int b) {
    auto op = fennick::spawn_blocking([a, b] { return a + b; });
    int r = co_await std::move(op);
    co_return r;
}

asio::awaitable<std::string> blocking_throw() {
    try {
        auto op = fennick::spawn_blocking([]() -> int { throw std::runtime_error("blocking failed"); });
        co_await std::move(op);
    } catch (const std::exception& e) {
        co_return std::string(e.what());
    }
    co_return std::string("no exception");
}

}  // namespace

TEST(Runtime, SpawnRunsTheTask) {
    std::promise<int> p;
    auto f = p.get_future();
    fennick::spawn(set_promise(&p, 7));
    ASSERT_EQ(f.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(f.get(), 7);
}

TEST(Runtime, ThrowingTaskIsReportedAndTheProcessGoesOn) {
    std::string err;
    {
        fennick::testing::StderrFile captured;
        fennick::spawn(throws());
        fennick::spawn_fn([] { throw std::logic_error("boom in fn"); });
        // Poll until both reports are there (or give up after half a minute on a loaded machine).
        for (int i = 0; i < 3000; ++i) {
            err = captured.text();
            if (err.find("boom in task") != std::string::npos && err.find("boom in fn") != std::string::npos) break;
            std::this_thread::sleep_for(10ms);
        }
    }
    EXPECT_NE(err.find("task failed: boom in task\n"), std::string::npos) << err;
    EXPECT_NE(err.find("task failed: boom in fn\n"), std::string::npos) << err;
    EXPECT_EQ(fennick::block_on(add_on_blocking_pool(1, 2)), 3);
}

TEST(Runtime, SpawnBlockingGivesValueAndException) {
    EXPECT_EQ(fennick::block_on(add_on_blocking_pool(20, 22)), 42);
    EXPECT_EQ(fennick::block_on(blocking_throw()), "blocking failed");
}

TEST(Runtime, BlockOnPassesExceptions) {
    EXPECT_THROW(fennick::block_on(throws()), std::runtime_error);
}

TEST(Runtime, SleepWaitsWithoutHoldingAWorker) {
    auto sleeper = []() -> asio::awaitable<void> { co_await fennick::sleep_for(50ms); };
    auto start = std::chrono::steady_clock::now();
    // Far more sleepers than task workers: they sleep together, not one after another.
    std::vector<std::future<void>> done;
    for (int i = 0; i < 64; ++i) done.push_back(std::async(std::launch::async, [&] { fennick::block_on(sleeper()); }));
    for (auto& d : done) d.get();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
}

TEST(Runtime, HangingBlockingJobsDoNotDelayOtherWork) {
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();
    std::atomic<int> hanging_done{0};
    auto hang = [](std::shared_future<void> g, std::atomic<int>* n) -> asio::awaitable<void> {
        auto op = fennick::spawn_blocking([g] { g.wait(); });
        co_await std::move(op);
        ++*n;
    };
    for (int i = 0; i < 32; ++i) fennick::spawn(hang(gate, &hanging_done));
    // Task workers and the blocking pool still answer at once.
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(fennick::block_on(add_on_blocking_pool(2, 3)), 5);
    std::promise<int> p;
    auto f = p.get_future();
    fennick::spawn(set_promise(&p, 1));
    ASSERT_EQ(f.wait_for(5s), std::future_status::ready);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    release.set_value();
    for (int i = 0; i < 500 && hanging_done.load() < 32; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(hanging_done.load(), 32);
}
