#pragma once
// Percent-decoding of URL paths, in the two forms the schemes need. Qt's decoder turns a "%" that
// starts no escape into some byte, so neither form is Qt's.
#include <string>
#include <string_view>

namespace fennick::app {

// Lenient: an invalid escape is kept as written.
std::string percent_decode(std::string_view s);

// Strict: false (and `out` incomplete) when a "%" does not start an escape.
bool strict_percent_decode(std::string_view s, std::string& out);

}  // namespace fennick::app
