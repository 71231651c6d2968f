#pragma once
// A note's lines as the note format's tests write them: joined with "\n", no final line break.
#include <initializer_list>
#include <string>
#include <string_view>

namespace fennick::testing {

inline std::string lines(std::initializer_list<std::string_view> ls) {
    std::string out;
    bool first = true;
    for (auto l : ls) {
        if (!first) out += '\n';
        first = false;
        out += l;
    }
    return out;
}

}  // namespace fennick::testing
