#include "runtime/runtime.hpp"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

#include "common/diagnostics.hpp"

namespace fennick {
namespace {

// A thread is started whenever a job arrives and no thread is idle; idle threads leave after a
// while. So a hanging job (a network call that never answers) only ever holds its own thread.
struct BlockingPool {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> queue;
    size_t idle = 0;

    bool submit(std::function<void()> job) {
        std::unique_lock lock(mutex);
        queue.push_back(std::move(job));
        if (idle >= queue.size()) {
            // Unlocked first: a thread woken while the lock is held would only sleep again on it.
            lock.unlock();
            wake.notify_one();
            return true;
        }
        try {
            // Started under the lock, so a failure can take back this very job.
            std::thread([this] { work(); }).detach();
            return true;
        } catch (const std::system_error&) {
            // Dropped rather than left queued with no thread to run it: its owner's holder then
            // answers or clears its flag at once.
            std::function<void()> dropped = std::move(queue.back());
            queue.pop_back();
            lock.unlock();
            report_task_exception(std::current_exception());
            return false;
        }
    }

    void work() {
        std::unique_lock lock(mutex);
        for (;;) {
            if (queue.empty()) {
                ++idle;
                bool got = wake.wait_for(lock, std::chrono::seconds(10), [this] { return !queue.empty(); });
                --idle;
                if (!got) return;
            }
            auto job = std::move(queue.front());
            queue.pop_front();
            lock.unlock();
            try {
                job();
            } catch (...) {
                report_task_exception(std::current_exception());
            }
            job = nullptr;  // what the job owns goes before the thread waits again
            lock.lock();
        }
    }
};

// Never destroyed: the pool must outlive every static destructor, and jobs still running at exit
// are abandoned rather than joined.
BlockingPool& blocking_pool() {
    static auto* pool = new BlockingPool();
    return *pool;
}

}  // namespace

bool run_on_blocking_pool(std::function<void()> job) { return blocking_pool().submit(std::move(job)); }

std::optional<std::string> exception_what(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return std::nullopt;
    }
}

std::string task_exception_text(std::exception_ptr error) {
    return "task failed: " + exception_what(error).value_or("unknown exception");
}

void report_task_exception(std::exception_ptr error) { report_line(task_exception_text(error)); }

}  // namespace fennick
