#pragma once
// The HTML that a system's clipboard keeps in a form of its own, read with the system's own calls
// on the calling thread; each system implements this beside its other pieces.
#include <optional>

#include "common/result.hpp"
#include "platform/clipboard.hpp"

namespace fennick::platform {

// nullopt when the system has no such form or the clipboard does not hold it;
// read_clipboard_html_data then reads the markup of "text/html". Fails when the form is there but
// cannot be read.
Result<std::optional<ClipboardHtmlData>> read_system_html_block();

}  // namespace fennick::platform
