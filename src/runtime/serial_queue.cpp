#include "runtime/serial_queue.hpp"

#include "runtime/runtime.hpp"

namespace fennick {

SerialQueue::SerialQueue() : SerialQueue(std::make_shared<std::mutex>()) {}

SerialQueue::SerialQueue(std::shared_ptr<std::mutex> reads) : state_(std::make_shared<State>()) {
    state_->reads = std::move(reads);
}

std::shared_ptr<SerialQueue> SerialQueue::next() const {
    return std::shared_ptr<SerialQueue>(new SerialQueue(state_->reads));
}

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
        state_->abandoned.request_stop();
        std::deque<Job> kept;
        for (Job& job : state_->jobs) (job.on_abandon == OnAbandon::drop ? dropped : kept).push_back(std::move(job));
        state_->jobs.swap(kept);
    }
}

StopToken SerialQueue::abandoned() const { return state_->abandoned.get_token(); }

void SerialQueue::drain(const std::shared_ptr<State>& state) {
    for (;;) {
        Job job;
        {
            std::lock_guard lock(state->mutex);
            if (state->jobs.empty()) {
                state->running = false;
                return;
            }
            job = std::move(state->jobs.front());
            state->jobs.pop_front();
        }
        const bool read = job.on_abandon == OnAbandon::drop;
        try {
            std::unique_lock one_read(*state->reads, std::defer_lock);
            if (read) one_read.lock();
            // Abandoned while it waited for the read before it: dropped as the waiting ones were.
            if (!read || !state->abandoned.stop_requested()) job.run();
        } catch (...) {
            report_task_exception(std::current_exception());
        }
        job.run = nullptr;  // one dropped answers through its owner now, outside every lock
    }
}

}  // namespace fennick
