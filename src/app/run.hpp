#pragma once
namespace fennick::app {

// The whole program: builds the shell, runs its event loop and ends the process with the exit code
// (0 after "Quit", 101 after a fatal start-up failure). Never returns.
[[noreturn]] void run();

}  // namespace fennick::app
