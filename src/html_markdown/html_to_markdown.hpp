#pragma once
// Clipboard HTML to Markdown for a note record. A scanner for a small set of tags, not an HTML
// parser: every rule below is what the notes receive, so it is kept to the letter. Linear in the
// input: every search moves forward and no text is scanned twice from the same place.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fennick {

// The Markdown of an HTML fragment, or nullopt when it holds no text.
std::optional<std::string> html_to_markdown(std::string_view html);

// Steps of the conversion, each a wrapper over the scanner's own, for their own tests: the
// elements of one name in document order; a table row's cells in source order, nullopt when all
// are empty; a text as one table cell; the six entities decoded.
std::vector<std::string> extract_elements(std::string_view html, std::string_view tag_name);
std::optional<std::vector<std::string>> table_rows_to_cells(std::string_view row_inner);
std::string escape_table_cell(std::string_view text);
std::string decode_entities(std::string_view text);

}  // namespace fennick
