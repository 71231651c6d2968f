#pragma once
// The text a clipboard capture takes: the Markdown of the HTML fragment when that yields text,
// else the trimmed plain text.
#include <optional>
#include <string>

#include "common/result.hpp"

namespace fennick {

// nullopt: the clipboard holds no usable text (empty or white space); an error: the plain text
// could not be read (the clipboard service's message) and no HTML gave text in its place. A failed HTML read costs one
// line "failed to read clipboard HTML, using plain text fallback: {}" and the plain text is used; when that gives no
// text either, an HTML read that timed out is the error, since the clipboard did hold something. Blocking: call it
// from a job of the blocking pool.
Result<std::optional<std::string>> read_clipboard_markdown();

// The trimmed HTML fragment of the clipboard, nullopt when there is none.
Result<std::optional<std::string>> read_clipboard_html();

std::optional<std::string> trimmed_non_empty(std::string_view s);
std::optional<std::string> markdown_or_plain(std::optional<std::string> html, std::optional<std::string> plain);

}  // namespace fennick
