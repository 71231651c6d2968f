#pragma once
// The process-wide asynchronous run time: a task pool for coroutines and a separate, growing pool for
// blocking work, both started on first use and never shut down (tasks are abandoned at exit).
//
// How to use it:
//   // A task: a coroutine returning asio::awaitable<void>. Take every parameter BY VALUE, so the
//   // coroutine frame owns what it uses (references and lambda captures die before it runs).
//   asio::awaitable<void> save(std::string text) { ...; co_return; }
//   fennick::spawn(save(std::move(text)));          // fire and forget; never joined or cancelled
//
//   // Inside a task: blocking work (file reads, clipboard, a blocking network call) goes to the
//   // blocking pool and is awaited without holding a task worker.
//   auto op = fennick::spawn_blocking([path] { return count_lines(path); });
//   int n = co_await std::move(op);
//
//   // Inside a task: sleep without holding a thread.
//   co_await fennick::sleep_for(std::chrono::seconds(1800));
//
//   // Outside the run time (tests, synchronous callers that are NOT task workers): wait for a result.
//   auto r = fennick::block_on(request(...));
//
// g++ 12 destroys some temporaries of a co_await expression twice (heap corruption). Inside
// coroutines, never write `co_await f(std::string(...))` or `co_await spawn_blocking([s] {...})`
// with captures or arguments that have destructors: make the awaitable a named local first, as
// above, then `co_await std::move(op)`.
//
// A task that throws is caught; the exception text is written to standard error and the process goes on.
#include <chrono>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_awaitable.hpp>

namespace fennick {

// The executor of the task pool (for timers or co_spawn of your own).
asio::thread_pool::executor_type task_executor();

// Runs `job` on a thread of the blocking pool, which starts a new thread whenever no idle one is
// free, so blocking work never waits behind other blocking work. Exceptions must not escape `job`.
void run_on_blocking_pool(std::function<void()> job);

// "task failed: <what>" for an exception that ended a task.
std::string task_exception_text(std::exception_ptr error);
// Writes task_exception_text to standard error.
void report_task_exception(std::exception_ptr error);

// Starts a task on the task pool; nobody waits for it.
inline void spawn(asio::awaitable<void> task) {
    asio::co_spawn(task_executor(), std::move(task), [](std::exception_ptr error) {
        if (error) report_task_exception(error);
    });
}

// Runs a plain function as a task (it may block only briefly: use spawn_blocking for long waits).
template <class F>
    requires std::is_invocable_v<F&>
void spawn_fn(F f) {
    asio::post(task_executor(), [f = std::move(f)]() mutable {
        try {
            f();
        } catch (...) {
            report_task_exception(std::current_exception());
        }
    });
}

namespace detail {

// The completion of a blocking job, resumed on the awaiting task's executor. Plain functions, not
// coroutines: g++ 12 mishandles temporaries inside co_await expressions, so coroutines here and in
// callers await named locals only.
template <class F>
asio::awaitable<void> blocking_op_void(std::shared_ptr<F> fn) {
    return asio::async_initiate<const asio::use_awaitable_t<>, void(std::exception_ptr)>(
        [fn](auto handler) {
            auto shared = std::make_shared<decltype(handler)>(std::move(handler));
            run_on_blocking_pool([shared, fn] {
                std::exception_ptr error;
                try {
                    (*fn)();
                } catch (...) {
                    error = std::current_exception();
                }
                auto ex = asio::get_associated_executor(*shared);
                asio::post(ex, [shared, error]() mutable { (*shared)(error); });
            });
        },
        asio::use_awaitable);
}

template <class T, class F>
asio::awaitable<std::optional<T>> blocking_op(std::shared_ptr<F> fn) {
    return asio::async_initiate<const asio::use_awaitable_t<>, void(std::exception_ptr, std::optional<T>)>(
        [fn](auto handler) {
            auto shared = std::make_shared<decltype(handler)>(std::move(handler));
            run_on_blocking_pool([shared, fn] {
                std::exception_ptr error;
                std::optional<T> value;
                try {
                    value.emplace((*fn)());
                } catch (...) {
                    error = std::current_exception();
                }
                auto ex = asio::get_associated_executor(*shared);
                asio::post(ex, [shared, error, value = std::move(value)]() mutable {
                    (*shared)(error, std::move(value));
                });
            });
        },
        asio::use_awaitable);
}

}  // namespace detail

// Runs `f` on the blocking pool; the awaiting task resumes on its own executor with the result
// (or the exception that `f` threw).
template <class F>
auto spawn_blocking(F f) -> asio::awaitable<std::invoke_result_t<F&>> {
    using T = std::invoke_result_t<F&>;
    auto fn = std::make_shared<F>(std::move(f));
    if constexpr (std::is_void_v<T>) {
        auto op = detail::blocking_op_void(fn);
        co_await std::move(op);
    } else {
        auto op = detail::blocking_op<T>(fn);
        std::optional<T> out = co_await std::move(op);
        co_return std::move(*out);
    }
}

// Sleeps inside a task without holding a thread.
inline asio::awaitable<void> sleep_for(std::chrono::steady_clock::duration d) {
    asio::steady_timer timer(co_await asio::this_coro::executor, d);
    co_await timer.async_wait(asio::use_awaitable);
}

// Runs an awaitable on the task pool and waits for its result on the calling thread. Never call it
// from a task worker: it would hold that worker until the awaitable ends.
template <class T>
T block_on(asio::awaitable<T> task) {
    std::promise<T> promise;
    auto future = promise.get_future();
    auto run = [](asio::awaitable<T> inner, std::promise<T>* out) -> asio::awaitable<void> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(inner);
                out->set_value();
            } else {
                out->set_value(co_await std::move(inner));
            }
        } catch (...) {
            out->set_exception(std::current_exception());
        }
    };
    asio::co_spawn(task_executor(), run(std::move(task), &promise), [](std::exception_ptr) {});
    return future.get();
}

}  // namespace fennick
