// X11 (and Wayland) offer HTML only as the "text/html" target, which Qt reads as markup.
#include "platform/system_html.hpp"

namespace fennick::platform {

Result<std::optional<ClipboardHtmlData>> read_system_html_block() { return std::optional<ClipboardHtmlData>{}; }

}  // namespace fennick::platform
