#pragma once
// The text side of a daily summary: the prompt, and the note rewritten with its block on top.
// The block itself, how it is found and removed, is note_format/summary_block.hpp.
#include <optional>
#include <string>
#include <string_view>

namespace fennick {

// 17 lines; the date goes into the first, the cleaned note text is the last.
std::string summary_prompt(std::string_view date, std::string_view cleaned_note);

// A leading front-matter block ("---" on the first line through the next "---" line, its line
// break included) and the rest. Notes applications read properties from the first line only, so
// the summary block goes below it.
struct FrontMatterSplit {
    std::string_view front_matter;  // empty when the note has none
    std::string_view body;
};
FrontMatterSplit split_front_matter(std::string_view note);

// The prompt for a note's text (summary blocks removed, old records converted, front matter left
// out), or nullopt when nothing but white space is left.
std::optional<std::string> build_summary_prompt(std::string_view date, std::string_view note);

// Front matter (if any), the block (format_summary_block) with the stamp and the answer, then the
// rest of the note without earlier blocks and with old records converted; one final "\n".
std::string compose_summary_note(std::string_view note, std::string_view stamp, std::string_view answer);

}  // namespace fennick
