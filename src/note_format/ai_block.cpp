#include "note_format/ai_block.hpp"

#include "common/text.hpp"
#include "note_format/marker_lines.hpp"
#include "note_format/record.hpp"

namespace fennick {

std::string format_ai_block(std::string_view output_heading, std::string_view answer) {
    std::string heading;
    for (std::string_view w : text::words(output_heading)) {
        if (!heading.empty()) heading += ' ';
        heading += w;
    }
    if (heading.empty()) heading = "AI 整理";
    std::string out = "**处理方式：" + heading + "**\n\n";
    for (std::string_view line : text::split_lines(answer)) {
        // An answer line that reads like one of our markers would later be taken for it.
        if (is_program_marker_line(line)) continue;
        // One that reads like a record's first line would be listed as a record of its own, and
        // end the real one's text there: its bullet becomes "*", which Markdown shows alike.
        if (reads_as_record_header(line)) {
            const size_t dash = line.size() - text::trim_start(line).size();
            out += line.substr(0, dash);
            out += '*';
            out += line.substr(dash + 1);
            out += '\n';
            continue;
        }
        out += line;
        out += '\n';
    }
    return out;
}

}  // namespace fennick
