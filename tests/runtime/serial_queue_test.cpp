#include "runtime/serial_queue.hpp"

#include <gtest/gtest.h>

#include "test_support.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

TEST(SerialQueue, RunsJobsOneAtATimeInTheOrderPosted) {
    fennick::SerialQueue queue;
    std::mutex mutex;
    std::vector<int> order;
    int running = 0, most_at_once = 0;
    std::promise<void> done;
    for (int i = 0; i < 200; ++i) {
        queue.post([&, i] {
            {
                std::lock_guard lock(mutex);
                most_at_once = std::max(most_at_once, ++running);
            }
            if (i % 20 == 0) std::this_thread::sleep_for(1ms);
            std::lock_guard lock(mutex);
            --running;
            order.push_back(i);
            if (i == 199) done.set_value();
        });
    }
    ASSERT_EQ(done.get_future().wait_for(10s), std::future_status::ready);
    std::vector<int> expected(200);
    for (int i = 0; i < 200; ++i) expected[i] = i;
    EXPECT_EQ(order, expected);
    EXPECT_EQ(most_at_once, 1);
}

TEST(SerialQueue, AHangingJobHoldsNeitherThePosterNorOtherQueues) {
    fennick::SerialQueue stuck, other;
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();
    std::promise<void> behind_ran;
    std::promise<void> started;
    std::atomic<bool> hanging_ended{false};
    stuck.post([gate, &started, &hanging_ended] {
        started.set_value();
        gate.wait();
        hanging_ended = true;
    });
    ASSERT_EQ(started.get_future().wait_for(10s), std::future_status::ready);
    stuck.post([&] { behind_ran.set_value(); });
    EXPECT_FALSE(hanging_ended.load()) << "post waits for nothing: it returned while the job before it hangs";

    std::promise<void> other_ran;
    other.post([&] { other_ran.set_value(); });
    EXPECT_EQ(other_ran.get_future().wait_for(10s), std::future_status::ready);
    auto behind = behind_ran.get_future();
    EXPECT_EQ(behind.wait_for(100ms), std::future_status::timeout) << "the job behind the hanging one waits";
    release.set_value();
    EXPECT_EQ(behind.wait_for(5s), std::future_status::ready);
}

TEST(SerialQueue, AThrowingJobIsReportedAndTheQueueGoesOn) {
    fennick::SerialQueue queue;
    fennick::testing::ReportedLines reported;
    std::promise<void> after;
    queue.post([] { throw std::runtime_error("boom in queue"); });
    queue.post([&] { after.set_value(); });
    ASSERT_EQ(after.get_future().wait_for(5s), std::future_status::ready);
    EXPECT_NE(reported.take().find("task failed: boom in queue"), std::string::npos);
}

// Whoever posted is gone: what only reads for it is dropped unrun, what changes something still
// runs in order, and the queue goes on taking jobs.
TEST(SerialQueue, AbandoningDropsTheWaitingReadsAndRunsTheRest) {
    using OnAbandon = fennick::SerialQueue::OnAbandon;
    fennick::SerialQueue queue;
    std::mutex mutex;
    std::vector<std::string> seen;
    auto note = [&](std::string what) {
        std::lock_guard lock(mutex);
        seen.push_back(std::move(what));
    };
    // Its destructor tells whether the job it belongs to was dropped before it ran.
    struct Holder {
        std::function<void(std::string)> note;
        std::string name;
        bool ran = false;
        ~Holder() {
            if (!ran) note("dropped " + name);
        }
    };
    auto job = [&](std::string name, std::function<void()> then = nullptr) {
        auto holder = std::make_shared<Holder>();
        holder->note = note;
        holder->name = std::move(name);
        return [holder, then] {
            holder->ran = true;
            holder->note("ran " + holder->name);
            if (then) then();
        };
    };
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();
    std::promise<void> gate_started;
    queue.post([&, gate] {
        gate_started.set_value();
        gate.wait();
    });
    ASSERT_EQ(gate_started.get_future().wait_for(5s), std::future_status::ready);
    queue.post(job("read 1"), OnAbandon::drop);
    queue.post(job("write 1"), OnAbandon::run);
    queue.post(job("read 2"), OnAbandon::drop);
    std::promise<void> last;
    queue.post(job("write 2", [&] { last.set_value(); }));

    queue.abandon();
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(seen, (std::vector<std::string>{"dropped read 1", "dropped read 2"})) << "dropped at once";
    }
    release.set_value();
    ASSERT_EQ(last.get_future().wait_for(5s), std::future_status::ready);
    std::promise<void> after;
    queue.post(job("read 3", [&] { after.set_value(); }), OnAbandon::drop);
    ASSERT_EQ(after.get_future().wait_for(5s), std::future_status::ready);
    std::lock_guard lock(mutex);
    EXPECT_EQ(seen, (std::vector<std::string>{"dropped read 1", "dropped read 2", "ran write 1", "ran write 2",
                                              "ran read 3"}));
}

}  // namespace
