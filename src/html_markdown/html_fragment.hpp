#pragma once
// The HTML fragment that was actually copied, out of the clipboard's HTML data.
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace fennick {

// Windows "HTML Format" (CF_HTML): header lines "Name:value" with StartFragment/EndFragment byte
// offsets, then the document. Without StartFragment the fragment starts at 0, without
// EndFragment it ends at the end. Fails with "The data is invalid. (os error 13)" when the data is
// not UTF-8, the offsets describe no part of the data, or the fragment splits a character.
Result<std::string> extract_cf_html_fragment(std::string_view data);

// The "text/html" target of X11/Wayland: UTF-8, or UTF-16 with a byte-order mark (some programs),
// converted to UTF-8 with bad sequences replaced. The fragment is what lies between
// "<!--StartFragment-->" and "<!--EndFragment-->" when both are there, else the content of the body
// element, else the whole text; head, style and script elements are removed from it so that a
// style sheet's text never reaches the note. A view of `data` when that is UTF-8 already and
// nothing is removed (no copy of a large clipboard), else of the text kept in `storage`.
std::string_view pick_html_fragment(std::string_view data, std::string& storage);
std::string pick_html_fragment(std::string_view data);

// UTF-8 of clipboard bytes: a UTF-8 BOM is dropped, UTF-16 (BOM, or NUL bytes which no HTML holds)
// decoded; invalid sequences become U+FFFD.
std::string clipboard_text_to_utf8(std::string_view data);

}  // namespace fennick
