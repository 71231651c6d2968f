// The clipboard's own "HTML Format" block, header included, read through the Win32 clipboard
// rather than Qt's data: opening it retries while another capture holds it.
#include "platform/system_html.hpp"

#include "platform/windows/clipboard_html.hpp"

namespace fennick::platform {

Result<std::optional<ClipboardHtmlData>> read_system_html_block() {
    FENNICK_TRY_ASSIGN(auto block, read_windows_cf_html());
    if (!block) return std::optional<ClipboardHtmlData>{};
    return std::optional<ClipboardHtmlData>{ClipboardHtmlData{ClipboardHtmlForm::windows_cf_html, std::move(*block)}};
}

}  // namespace fennick::platform
