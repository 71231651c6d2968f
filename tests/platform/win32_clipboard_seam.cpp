// The clipboard seam as the Windows program has it, without Qt: the HTML through the program's
// own Win32 reader, the plain text (Qt's clipboard service in the program) as CF_UNICODETEXT. The
// image is Qt's alone and is not offered here.
#include <windows.h>

#include <cwchar>
#include <string>

#include "platform/clipboard.hpp"
#include "platform/system_html.hpp"
#include "platform/windows/system_error.hpp"

namespace fennick::platform {

Result<std::optional<ClipboardHtmlData>> read_clipboard_html_data() { return read_system_html_block(); }

Result<std::string> read_clipboard_text() {
    if (!IsClipboardFormatAvailable(CF_UNICODETEXT)) return fail(std::string(CLIPBOARD_EMPTY_MESSAGE));
    if (!OpenClipboard(nullptr)) return fail(std::string(CLIPBOARD_OCCUPIED_MESSAGE));
    std::string text;
    bool read = false;
    if (HANDLE handle = GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* wide = static_cast<const wchar_t*>(GlobalLock(handle))) {
            const size_t units = GlobalSize(handle) / sizeof(wchar_t);
            text = utf8_of_wide(wide, static_cast<int>(wcsnlen(wide, units)));
            read = true;
            GlobalUnlock(handle);
        }
    }
    CloseClipboard();
    if (!read) return fail(std::string(CLIPBOARD_CONVERSION_MESSAGE));
    return text;
}

Result<ClipboardImage> read_clipboard_image() { return fail(std::string(CLIPBOARD_UNSUPPORTED_MESSAGE)); }

}  // namespace fennick::platform
