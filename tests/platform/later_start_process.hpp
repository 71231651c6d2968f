#pragma once
// later_start (tests/platform/later_start.cpp) run as a child of a single-instance test, which may
// hold the id itself and then serves the child's request the way the program's UI loop does, or
// hangs (serves nothing) while the child waits.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace fennick::platform {

// How long a test waits for a child past the child's own wait: its start and hand-over under load.
inline constexpr std::chrono::milliseconds LATER_START_MARGIN{60000};

class LaterStartProcess {
public:
    // Starts `later_start ID WAIT_MS [--hold]`.
    LaterStartProcess(const std::string& id, std::chrono::milliseconds wait, bool hold = false);
    ~LaterStartProcess();  // ends a child that is still running
    LaterStartProcess(const LaterStartProcess&) = delete;
    LaterStartProcess& operator=(const LaterStartProcess&) = delete;

    bool running() const;
    // Reads the child's standard output until `text` has come; false when it ended first.
    bool wait_for_output(std::string_view text);
    // Waits for its end, meanwhile serving this thread's requests (`serve`) or not (a holder that
    // hangs); its exit code, or nullopt when it did not end within its wait and a margin.
    std::optional<int> finish(bool serve = true);
    // What it wrote on stderr, once it has ended.
    const std::string& error_output() const { return err_; }

private:
    struct Child;
    std::unique_ptr<Child> child_;
    std::chrono::milliseconds bound_;  // its wait and the margin
    std::string err_;
};

// For ids of the test's own: a claim lasts as long as the process that made it.
unsigned long this_process_id();

// A claim in this process needs what a program has at that point: the application object on
// Linux. Call before the first claim.
void prepare_holder_process();

}  // namespace fennick::platform
