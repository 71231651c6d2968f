// The clipboard's "HTML Format" block through the Win32 clipboard functions.
#include "platform/windows/clipboard_html.hpp"

#include <windows.h>

#include <optional>
#include <string>

#include "platform/windows/system_error.hpp"

namespace fennick::platform {

namespace {

// Built only after OpenClipboard succeeds, so every return after that closes the clipboard.
struct ClipboardOpen {
    ~ClipboardOpen() { CloseClipboard(); }
};

// Unlocks the block on return; the bytes are copied into a string before then.
struct GlobalLocked {
    HGLOBAL handle;
    const void* data;
    ~GlobalLocked() { GlobalUnlock(handle); }
};

}  // namespace

Result<std::optional<std::string>> read_windows_cf_html() {
    const UINT format = RegisterClipboardFormatW(L"HTML Format");
    // A format id of 0 means registration failed; like an absent format, it gives nullopt without
    // opening the clipboard.
    if (format == 0 || !IsClipboardFormatAvailable(format)) return std::optional<std::string>{};

    bool opened = false;
    // Eleven tries with Sleep(0) after each of the first ten, none after the last, and then the
    // last error is returned.
    for (int attempt = 0; attempt < 11; ++attempt) {
        if (OpenClipboard(nullptr)) {
            opened = true;
            break;
        }
        if (attempt < 10) Sleep(0);
    }
    if (!opened) return windows_error(GetLastError());
    const ClipboardOpen close_on_exit;

    HANDLE handle = GetClipboardData(format);
    if (handle == nullptr) return windows_error(GetLastError());
    const void* data = GlobalLock(handle);
    if (data == nullptr) return windows_error(GetLastError());
    const GlobalLocked unlock_on_exit{handle, data};
    // GlobalSize gives the whole allocation, which can be longer than the text, so the copy is
    // trimmed below: "<html>\0\0" becomes "<html>".
    const SIZE_T size = GlobalSize(handle);
    std::string bytes(static_cast<const char*>(data), size);
    // The block may be padded with NULs after the text.
    while (!bytes.empty() && bytes.back() == '\0') bytes.pop_back();
    return std::optional<std::string>{std::move(bytes)};
}

}  // namespace fennick::platform
