#pragma once
// The HTML that a system's clipboard keeps in a form of its own, read from Qt's data; each system
// implements this beside its other pieces.
#include <optional>

#include "platform/clipboard.hpp"

class QMimeData;

namespace fennick::platform {

// nullopt when the system has no such form or the data does not hold it; read_clipboard_html_data
// then reads the markup of "text/html".
std::optional<ClipboardHtmlData> system_html_block(const QMimeData& data);

}  // namespace fennick::platform
