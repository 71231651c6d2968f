#include "daily_summary/summary_running.hpp"

namespace fennick {

std::atomic<bool> SUMMARY_RUNNING{false};

std::optional<SummaryRunningGuard> try_take_summary_running() {
    bool expected = false;
    // Only one caller can swap false to true; the acquire pairs with the guard's release store.
    if (!SUMMARY_RUNNING.compare_exchange_strong(expected, true, std::memory_order_acq_rel)) return std::nullopt;
    return SummaryRunningGuard();
}

}  // namespace fennick
