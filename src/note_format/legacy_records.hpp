#pragma once
// The old record form, only read: "- HH:MM ..." in the first column, a line "原文：", then "> "
// lines. Its readers see it rewritten into the current form (record.hpp). The old summary block
// style is summary_block.hpp's.
#include <string>
#include <string_view>

namespace fennick {

// Every legacy record converted; all lines joined with "\n", no final line break.
std::string normalize_legacy_records(std::string_view text);

}  // namespace fennick
