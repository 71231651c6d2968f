// X11 (and Wayland) offer HTML only as the "text/html" target, which Qt reads as markup.
#include "platform/qt/system_html.hpp"

namespace fennick::platform {

std::optional<ClipboardHtmlData> system_html_block(const QMimeData&) { return std::nullopt; }

}  // namespace fennick::platform
