#pragma once
// Jobs that must run one after another in the order they were posted, without holding the thread
// that posts them: each queue runs its jobs, one at a time, on the blocking pool. Queues are
// independent of each other; a job that blocks holds up only the jobs behind it in its own queue.
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "common/stop_token.hpp"

namespace fennick {

class SerialQueue {
public:
    // What becomes of a job when its queue is abandoned: work that only reads for whoever asked is
    // dropped; work that changes something still runs.
    enum class OnAbandon { run, drop };

    SerialQueue();
    // A queue for the same caller's next turn (a page's next document): its reads wait while a read
    // of this queue, or of one before it, runs. So a caller never has two reads running at once,
    // however often it starts over.
    std::shared_ptr<SerialQueue> next() const;

    // Thread-safe. The job runs after every job posted before it has ended; exceptions must not
    // escape it (they are written to standard error and the queue goes on). When the pool has no
    // thread for the queue, the jobs waiting in it are dropped unrun.
    void post(std::function<void()> job, OnAbandon on_abandon = OnAbandon::run);
    // Thread-safe. Whoever posted is gone: the waiting jobs posted with OnAbandon::drop are destroyed
    // unrun (outside the queue's lock, so their owners' destructors may answer), and so are those
    // posted later when their turn comes; the others still run in order. The running job goes on;
    // abandoned() tells it, so that a long read can give up early.
    void abandon();
    // Stopped once the queue has been abandoned.
    StopToken abandoned() const;

private:
    struct Job {
        std::function<void()> run;
        OnAbandon on_abandon;
    };
    struct State {
        std::mutex mutex;
        std::deque<Job> jobs;
        bool running = false;
        StopSource abandoned;
        // Held by a running read; shared with the queues that follow this one.
        std::shared_ptr<std::mutex> reads;
    };
    explicit SerialQueue(std::shared_ptr<std::mutex> reads);
    static void drain(const std::shared_ptr<State>& state);
    std::shared_ptr<State> state_;  // shared with the running drain, which may outlive the queue
};

}  // namespace fennick
