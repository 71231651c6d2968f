#pragma once
// Filling a prompt template with one record.
#include <string>
#include <string_view>
#include <vector>

#include "note_format/record.hpp"

namespace fennick {

// The record's usable tags, normalised, first of equal ones kept, each as "#tag", joined by " ".
std::string prompt_tag_text(const std::vector<std::string>& tags);

// Replaces {{content}}, {{tags}}, {{source_type}}, {{date}} and {{time}}; anything else between
// "{{" and the next "}}" stays as written, and inserted values are never scanned again.
std::string render_prompt(std::string_view body, const NoteRecord& record, std::string_view date);

}  // namespace fennick
