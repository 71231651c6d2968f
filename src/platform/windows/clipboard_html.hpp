#pragma once
// Windows only: the clipboard's "HTML Format" block through the Win32 clipboard functions.
#include <optional>
#include <string>

#include "common/result.hpp"

namespace fennick::platform {

// The raw block; nullopt when the format is absent (the clipboard is not opened then). The
// clipboard is opened up to 11 times, yielding the time slice between tries, so a capture running
// at the same moment does not make the HTML fail. Errors are the system's text with its code. An
// implementation of read_clipboard_html_data can hand this on as ClipboardHtmlForm::windows_cf_html.
Result<std::optional<std::string>> read_windows_cf_html();

}  // namespace fennick::platform
