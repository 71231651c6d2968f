#pragma once
// What a fuzz target does when a property fails: print it and abort, which libFuzzer records as a
// crash with its input and the replay driver reports as a failed test.
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <utility>

#define FUZZ_CHECK(cond)                                                                     \
    do {                                                                                     \
        if (!(cond)) {                                                                       \
            std::fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__, #cond); \
            std::abort();                                                                    \
        }                                                                                    \
    } while (0)

namespace fennick::fuzz {

inline std::string_view as_text(const unsigned char* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// Splits one input in two at the first NUL byte (the second part empty when there is none).
inline std::pair<std::string_view, std::string_view> split_at_nul(std::string_view in) {
    const auto nul = in.find('\0');
    if (nul == std::string_view::npos) return {in, {}};
    return {in.substr(0, nul), in.substr(nul + 1)};
}

}  // namespace fennick::fuzz
