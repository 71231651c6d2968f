#pragma once
// The process-wide pool of background jobs. Every asynchronous command, quick append, AI task and
// the daily-summary scheduler is one plain function run as one job here; it blocks where it waits
// (files, the clipboard, the credential store, the network, the scheduler's sleep). The pool starts
// a thread whenever no idle one is free, so a job that hangs only ever holds its own thread. Jobs
// are never joined or cancelled: those still running at exit are abandoned.
//
//   run_on_blocking_pool([request = std::move(request)] { save(request); });
//
// A job owns what it uses: capture by value. A move-only owner (an answer that must be given once,
// a busy flag to clear) goes in a shared holder, whose destructor still runs when a job is dropped
// without running.
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>

#include "common/result.hpp"

namespace fennick {

// Runs `job` on a thread of the pool. An exception that escapes it is written to standard error
// ("task failed: <what>") and the pool goes on. False when no thread could be started: the job was
// dropped (destroyed unrun) and the failure written the same way. Never throws.
bool run_on_blocking_pool(std::function<void()> job);

// What a thrown std::exception says; nullopt for anything else thrown. Every text made of an
// exception starts here.
std::optional<std::string> exception_what(std::exception_ptr error);

// "task failed: <what>" for an exception that ended a job.
std::string task_exception_text(std::exception_ptr error);
// Writes task_exception_text to standard error.
void report_task_exception(std::exception_ptr error);

// Calls `f`, which returns a Result; an exception it throws becomes the error "task failed: <what>".
template <class F>
    requires std::is_invocable_v<F&>
auto catch_task_failure(F&& f) -> std::invoke_result_t<F&> {
    try {
        return f();
    } catch (...) {
        return Error::make(task_exception_text(std::current_exception()));
    }
}

}  // namespace fennick
