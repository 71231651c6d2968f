/*
 * Hands the endless daily-summary scheduler to the blocking pool and returns without waiting for
 * it.
 */
#include "app/scheduler_start.hpp"

#include "daily_summary/scheduler.hpp"
#include "runtime/runtime.hpp"

namespace fennick::app {

void start_daily_summary_scheduler() { run_on_blocking_pool(run_daily_summary_scheduler); }

}  // namespace fennick::app
