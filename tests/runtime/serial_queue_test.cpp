/*
 * Tests the serial queue's contract. Jobs posted to one queue run one at a time in posting order,
 * and `post` returns without waiting for them. A job that hangs holds back only the jobs behind it
 * on its own queue. A job that throws is reported and the queue goes on. `abandon` drops the
 * waiting drop-marked jobs and still runs the others. The last test chains queues with `next()`:
 * each new queue's writes run at once, but its drop-marked read waits while the read of the queue
 * before it is still running.
 */
#include "runtime/serial_queue.hpp"

#include <gtest/gtest.h>

#include "test_support.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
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
    // `running` counts the jobs inside their bodies at this moment and `most_at_once` keeps the
    // peak, so any overlap between two jobs would push it above 1.
    int running = 0, most_at_once = 0;
    std::promise<void> done;
    for (int i = 0; i < 200; ++i) {
        queue.post([&, i] {
            {
                std::lock_guard lock(mutex);
                most_at_once = std::max(most_at_once, ++running);
            }
            // Every twentieth job sleeps so that, if jobs could overlap, a later one would have
            // time to start while this one is still counted as running.
            if (i % 20 == 0) std::this_thread::sleep_for(1ms);
            std::lock_guard lock(mutex);
            --running;
            order.push_back(i);
            // Job 199 is the last one posted, so when it signals, every earlier job has already
            // pushed its number if the order holds.
            if (i == 199) done.set_value();
        });
    }
    // A bounded wait makes a stalled queue fail the test instead of hanging it.
    ASSERT_EQ(done.get_future().wait_for(10s), std::future_status::ready);
    std::vector<int> expected(200);
    for (int i = 0; i < 200; ++i) expected[i] = i;
    EXPECT_EQ(order, expected);
    EXPECT_EQ(most_at_once, 1);
}

TEST(SerialQueue, AHangingJobHoldsNeitherThePosterNorOtherQueues) {
    fennick::SerialQueue stuck, other;
    std::promise<void> release;
    // A shared future lets the job keep its own copy to wait on while the test thread later opens
    // the gate through the promise.
    std::shared_future<void> gate = release.get_future().share();
    std::promise<void> behind_ran;
    std::promise<void> started;
    std::atomic<bool> hanging_ended{false};
    stuck.post([gate, &started, &hanging_ended] {
        started.set_value();
        gate.wait();
        hanging_ended = true;
    });
    // Waiting for `started` makes sure the hanging job is actually running, not just queued,
    // before the next post.
    ASSERT_EQ(started.get_future().wait_for(10s), std::future_status::ready);
    stuck.post([&] { behind_ran.set_value(); });
    // The flag is still false, so this `post` returned while the job ahead of it was still blocked
    // on the gate.
    EXPECT_FALSE(hanging_ended.load()) << "post waits for nothing: it returned while the job before it hangs";

    std::promise<void> other_ran;
    other.post([&] { other_ran.set_value(); });
    // A job on a different queue runs while `stuck` is blocked, so one queue's hanging job does
    // not hold up another queue.
    EXPECT_EQ(other_ran.get_future().wait_for(10s), std::future_status::ready);
    auto behind = behind_ran.get_future();
    // A short timeout is enough here: the job behind must not have run while the gate is still
    // closed.
    EXPECT_EQ(behind.wait_for(100ms), std::future_status::timeout) << "the job behind the hanging one waits";
    release.set_value();
    // Once the gate opens, the hanging job ends and the job behind it runs.
    EXPECT_EQ(behind.wait_for(5s), std::future_status::ready);
}

TEST(SerialQueue, AThrowingJobIsReportedAndTheQueueGoesOn) {
    fennick::SerialQueue queue;
    // Created before the throwing job is posted, so its failure report is captured.
    fennick::testing::ReportedLines reported;
    std::promise<void> after;
    queue.post([] { throw std::runtime_error("boom in queue"); });
    // When this second job runs, the throwing job has already finished, so its report exists by
    // the time `after` is ready.
    queue.post([&] { after.set_value(); });
    ASSERT_EQ(after.get_future().wait_for(5s), std::future_status::ready);
    // The report has the prefix `task failed: ` followed by the exception's message text.
    EXPECT_NE(reported.take().find("task failed: boom in queue"), std::string::npos);
}

// Whoever posted is gone: what only reads for it is dropped unrun, also when posted later, what
// changes something still runs in order, and the queue goes on taking jobs.
TEST(SerialQueue, AbandoningDropsTheWaitingReadsAndRunsTheRest) {
    using OnAbandon = fennick::SerialQueue::OnAbandon;
    fennick::SerialQueue queue;
    std::mutex mutex;
    std::vector<std::string> seen;
    // `note` locks because jobs run on the queue's side while the test thread also reads `seen`.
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
    // Each job captures only a shared `Holder`, so if the queue destroys the job without running
    // it, the last reference goes away and the destructor records "dropped NAME".
    auto job = [&](std::string name, std::function<void()> then = nullptr) {
        auto holder = std::make_shared<Holder>();
        holder->note = note;
        holder->name = std::move(name);
        return [holder, then] {
            // `ran` is set first, so destroying the job after it ran adds no "dropped" line.
            holder->ran = true;
            holder->note("ran " + holder->name);
            if (then) then();
        };
    };
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();
    std::promise<void> gate_started;
    // The gate job keeps the queue busy, so the four jobs posted next are all still waiting when
    // `abandon` is called.
    queue.post([&, gate] {
        gate_started.set_value();
        gate.wait();
    });
    ASSERT_EQ(gate_started.get_future().wait_for(5s), std::future_status::ready);
    queue.post(job("read 1"), OnAbandon::drop);
    queue.post(job("write 1"), OnAbandon::run);
    queue.post(job("read 2"), OnAbandon::drop);
    std::promise<void> last;
    // Posted with no mode given; the expected trace shows it still runs after `abandon`, just like
    // `write 1` marked `run`.
    queue.post(job("write 2", [&] { last.set_value(); }));

    // The check right after this runs before the gate opens, so the two reads were destroyed
    // during `abandon` itself while the queue was still blocked.
    queue.abandon();
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(seen, (std::vector<std::string>{"dropped read 1", "dropped read 2"})) << "dropped at once";
    }
    release.set_value();
    ASSERT_EQ(last.get_future().wait_for(5s), std::future_status::ready);
    std::promise<void> after;
    // Posted after `abandon`, this read is dropped as well, while `write 3` runs, so the queue
    // keeps taking jobs.
    queue.post(job("read 3"), OnAbandon::drop);
    queue.post(job("write 3", [&] { after.set_value(); }));
    ASSERT_EQ(after.get_future().wait_for(5s), std::future_status::ready);
    std::lock_guard lock(mutex);
    EXPECT_EQ(seen, (std::vector<std::string>{"dropped read 1", "dropped read 2", "ran write 1", "ran write 2",
                                              "dropped read 3", "ran write 3"}));
}

// A caller that starts over (a page loaded anew) gets the next queue: its writes go ahead at once,
// its read waits while the read of the queue before runs, and that one is told to give up when its
// queue is abandoned; a read that was still waiting then is dropped.
TEST(SerialQueue, TheNextQueuesReadWaitsForTheRunningReadOfTheOneBefore) {
    using OnAbandon = fennick::SerialQueue::OnAbandon;
    // Held by `shared_ptr` because `next()` returns one, and each read captures its own queue to
    // poll `abandoned()`.
    auto first = std::make_shared<fennick::SerialQueue>();
    std::mutex mutex;
    std::vector<std::string> seen;
    // `reading` and `most_reading` track reads across the whole chain; the peak must stay 1.
    int reading = 0, most_reading = 0;
    // The reads check whether they were abandoned whenever this is notified.
    std::mutex wake_mutex;
    std::condition_variable wake;
    // Taking `wake_mutex` between `abandon` and `notify_all` means a read that has checked its
    // predicate but not yet blocked cannot miss the wake-up.
    auto abandon = [&](fennick::SerialQueue& queue) {
        queue.abandon();
        { std::lock_guard lock(wake_mutex); }
        wake.notify_all();
    };
    auto note = [&](std::string what) {
        std::lock_guard lock(mutex);
        seen.push_back(std::move(what));
    };
    // Returns a job that counts itself as reading, notes that it started, calls `then` to signal
    // the test, and then blocks until its queue's `abandoned()` token reports a stop request.
    auto read = [&](std::string name, std::shared_ptr<fennick::SerialQueue> queue, std::function<void()> then) {
        return [&, name, queue, then] {
            {
                std::lock_guard lock(mutex);
                most_reading = std::max(most_reading, ++reading);
            }
            note(name + " started");
            then();
            // A long read: it goes on until nobody waits for it.
            std::unique_lock lock(wake_mutex);
            wake.wait(lock, [&] { return queue->abandoned().stop_requested(); });
            {
                std::lock_guard count(mutex);
                --reading;
            }
            note(name + " gave up");
        };
    };
    std::promise<void> first_started;
    // The first read starts at once, because nothing runs ahead of it.
    first->post(read("first read", first, [&] { first_started.set_value(); }), OnAbandon::drop);
    ASSERT_EQ(first_started.get_future().wait_for(5s), std::future_status::ready);

    auto second = first->next();
    std::promise<void> second_wrote;
    // This write runs while the first queue's read still blocks, so writes on a following queue go
    // ahead at once.
    second->post([&] {
        note("second write");
        second_wrote.set_value();
    });
    // This read must wait, because the first queue's read is still running.
    second->post(read("second read", second, [] {}), OnAbandon::drop);
    ASSERT_EQ(second_wrote.get_future().wait_for(5s), std::future_status::ready);

    auto third = second->next();
    abandon(*second);  // the second read never started: it is dropped when its turn comes
    std::promise<void> third_started;
    // The third read also waits behind the still-running first read.
    third->post(read("third read", third, [&] { third_started.set_value(); }), OnAbandon::drop);
    // Ending the first read lets the queued reads move on: the second was abandoned and is
    // dropped, so the third starts.
    abandon(*first);
    ASSERT_EQ(third_started.get_future().wait_for(5s), std::future_status::ready);
    abandon(*third);
    std::promise<void> third_done;
    // Posted after the third read has been told to stop, so it runs after that read gives up, and
    // its signal means "third read gave up" is already recorded.
    third->post([&] { third_done.set_value(); });
    ASSERT_EQ(third_done.get_future().wait_for(5s), std::future_status::ready);

    std::lock_guard lock(mutex);
    // "second read" never appears, not even as started, because its queue was abandoned before its
    // turn came.
    EXPECT_EQ(seen, (std::vector<std::string>{"first read started", "second write", "first read gave up",
                                              "third read started", "third read gave up"}));
    EXPECT_EQ(most_reading, 1);
}

}  // namespace
