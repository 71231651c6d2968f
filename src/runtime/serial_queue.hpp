#pragma once
// Jobs that must run one after another in the order they were posted, without holding the thread
// that posts them: each queue runs its jobs, one at a time, on the blocking pool. Queues are
// independent of each other; a job that blocks holds up only the jobs behind it in its own queue.
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace fennick {

class SerialQueue {
public:
    SerialQueue();
    // Thread-safe. The job runs after every job posted before it has ended; exceptions must not
    // escape it (they are written to standard error and the queue goes on). When the pool has no
    // thread for the queue, the jobs waiting in it are dropped unrun.
    void post(std::function<void()> job);

private:
    struct State {
        std::mutex mutex;
        std::deque<std::function<void()>> jobs;
        bool running = false;
    };
    static void drain(const std::shared_ptr<State>& state);
    std::shared_ptr<State> state_;  // shared with the running drain, which may outlive the queue
};

}  // namespace fennick
