#pragma once
// What the benchmarks share: a command called as a page calls it, and percentiles of per-call times.
#include <algorithm>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "commands/dispatcher.hpp"

namespace fennick::bench {

// Calls `command` through the dispatcher and waits for its answer; one the dispatcher does not
// know is the rejection "not handled".
inline CommandAnswer call_command(const std::string& command, const std::string& args_json) {
    auto promise = std::make_shared<std::promise<CommandAnswer>>();
    auto answer = promise->get_future();
    if (!dispatch_command(
            Invocation{command, args_json, [promise](CommandAnswer a) { promise->set_value(std::move(a)); }}))
        return {false, "\"not handled\""};
    return answer.get();
}

// The `percent`th percentile of `values` (nearest rank); 0 for none.
inline double percentile(std::vector<double> values, size_t percent) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, values.size() * percent / 100)];
}

}  // namespace fennick::bench
