#pragma once
namespace fennick::app {

// Starts the endless daily-summary scheduler as a job of the blocking pool; nobody waits for it.
void start_daily_summary_scheduler();

}  // namespace fennick::app
