#include "runtime/runtime.hpp"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace fennick {
namespace {

// Never destroyed: the pools must outlive every static destructor, and tasks still running at exit
// are abandoned rather than joined.
asio::thread_pool& task_pool() {
    static auto* pool = new asio::thread_pool(std::max(4u, std::thread::hardware_concurrency()));
    return *pool;
}

// Blocking pool: a thread is started whenever a job arrives and no thread is idle; idle threads
// leave after a while. So a hanging job (a network call that never answers) only ever holds its
// own thread.
struct BlockingPool {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> queue;
    size_t idle = 0;

    void submit(std::function<void()> job) {
        std::unique_lock lock(mutex);
        queue.push_back(std::move(job));
        if (idle >= queue.size()) {
            wake.notify_one();
            return;
        }
        lock.unlock();
        std::thread([this] { work(); }).detach();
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
            lock.lock();
        }
    }
};

BlockingPool& blocking_pool() {
    static auto* pool = new BlockingPool();
    return *pool;
}

}  // namespace

asio::thread_pool::executor_type task_executor() { return task_pool().get_executor(); }

void run_on_blocking_pool(std::function<void()> job) { blocking_pool().submit(std::move(job)); }

std::string task_exception_text(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return std::string("task failed: ") + e.what();
    } catch (...) {
        return "task failed: unknown exception";
    }
}

void report_task_exception(std::exception_ptr error) {
    std::fprintf(stderr, "%s\n", task_exception_text(error).c_str());
    std::fflush(stderr);
}

}  // namespace fennick
