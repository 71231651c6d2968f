#pragma once
namespace fennick::app {

// Spawns the endless daily-summary scheduler on the run time; nobody waits for it.
void start_daily_summary_scheduler();

}  // namespace fennick::app
