#pragma once
// The AI block: a record's AI answer, written in place of its pending-processor marker. Nothing
// reads it back as such: to the record reader (note_records.hpp) its lines are no part of any
// record, which is why the writer keeps an answer's lines from reading as a record or a marker.
#include <string>
#include <string_view>

namespace fennick {

// "**处理方式：{heading}**\n\n" and every answer line with "\n", but for lines that are markers
// of ours (a forged summary marker would let the next summary swallow the records after it).
std::string format_ai_block(std::string_view output_heading, std::string_view answer);

}  // namespace fennick
