#include "app/scheduler_start.hpp"

#include "runtime/runtime.hpp"

#if __has_include("daily_summary/scheduler.hpp")
#include "daily_summary/scheduler.hpp"
#define FENNICK_HAVE_SCHEDULER 1
#endif

namespace fennick::app {

void start_daily_summary_scheduler() {
#ifdef FENNICK_HAVE_SCHEDULER
    spawn(run_daily_summary_scheduler());
#endif
}

}  // namespace fennick::app
