#pragma once
// Old-style records ("- HH:MM ...", "原文：", "> " lines) rewritten into the current form.
#include <string>
#include <string_view>

namespace fennick {

// Every legacy record converted; all lines joined with "\n", no final line break.
std::string normalize_legacy_records(std::string_view text);

}  // namespace fennick
