#pragma once
// Errors as values: a chain of English context texts, the outermost first.
#include <string>
#include <utility>
#include <vector>

namespace fennick {

struct Error {
    std::vector<std::string> chain;  // outermost first, never empty once made

    static Error make(std::string message) { return Error{{std::move(message)}}; }

    // Wraps this error in a new outermost context text.
    Error context(std::string outer) const& {
        Error e;
        e.chain.reserve(chain.size() + 1);
        e.chain.push_back(std::move(outer));
        e.chain.insert(e.chain.end(), chain.begin(), chain.end());
        return e;
    }
    Error context(std::string outer) && {
        chain.insert(chain.begin(), std::move(outer));
        return std::move(*this);
    }

    // The outermost text alone: what a standard-error line names.
    const std::string& message() const {
        static const std::string empty;
        return chain.empty() ? empty : chain.front();
    }
    // The whole chain joined by ": ", outermost first: what a command answers and background tasks
    // print.
    std::string full() const {
        std::string out;
        for (size_t i = 0; i < chain.size(); ++i) {
            if (i) out += ": ";
            out += chain[i];
        }
        return out;
    }
};

}  // namespace fennick
