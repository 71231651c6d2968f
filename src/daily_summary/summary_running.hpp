#pragma once
// SUMMARY_RUNNING keeps two daily summaries from running at once (the scheduler's attempt and an
// on-demand run). Take it with try_take_summary_running(); the returned guard clears it on every
// way out, a task dropped mid-run included.
#include <atomic>
#include <optional>

namespace fennick {

extern std::atomic<bool> SUMMARY_RUNNING;

class SummaryRunningGuard {
public:
    SummaryRunningGuard(SummaryRunningGuard&& other) noexcept : held_(other.held_) { other.held_ = false; }
    SummaryRunningGuard& operator=(SummaryRunningGuard&&) = delete;
    SummaryRunningGuard(const SummaryRunningGuard&) = delete;
    ~SummaryRunningGuard() {
        if (held_) SUMMARY_RUNNING.store(false, std::memory_order_release);
    }

private:
    friend std::optional<SummaryRunningGuard> try_take_summary_running();
    SummaryRunningGuard() = default;
    bool held_ = true;
};

// Nullopt, without waiting, when another summary holds the flag.
std::optional<SummaryRunningGuard> try_take_summary_running();

}  // namespace fennick
