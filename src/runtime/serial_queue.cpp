#include "runtime/serial_queue.hpp"

#include "runtime/runtime.hpp"

namespace fennick {

SerialQueue::SerialQueue() : state_(std::make_shared<State>()) {}

void SerialQueue::post(std::function<void()> job, OnAbandon on_abandon) {
    {
        std::lock_guard lock(state_->mutex);
        state_->jobs.push_back(Job{std::move(job), on_abandon});
        if (state_->running) return;
        state_->running = true;
    }
    if (run_on_blocking_pool([state = state_] { drain(state); })) return;
    // No thread for the drain: its jobs are dropped (their holders answer) and the next post tries again.
    std::deque<Job> dropped;
    {
        std::lock_guard lock(state_->mutex);
        dropped.swap(state_->jobs);
        state_->running = false;
    }
}

void SerialQueue::abandon() {
    std::deque<Job> dropped;
    {
        std::lock_guard lock(state_->mutex);
        std::deque<Job> kept;
        for (Job& job : state_->jobs) (job.on_abandon == OnAbandon::drop ? dropped : kept).push_back(std::move(job));
        state_->jobs.swap(kept);
    }
}

void SerialQueue::drain(const std::shared_ptr<State>& state) {
    for (;;) {
        std::function<void()> job;
        {
            std::lock_guard lock(state->mutex);
            if (state->jobs.empty()) {
                state->running = false;
                return;
            }
            job = std::move(state->jobs.front().run);
            state->jobs.pop_front();
        }
        try {
            job();
        } catch (...) {
            report_task_exception(std::current_exception());
        }
    }
}

}  // namespace fennick
