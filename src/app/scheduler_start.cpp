#include "app/scheduler_start.hpp"

#include "daily_summary/scheduler.hpp"
#include "runtime/runtime.hpp"

namespace fennick::app {

void start_daily_summary_scheduler() { spawn(run_daily_summary_scheduler()); }

}  // namespace fennick::app
