// The clipboard's "HTML Format" block through the Win32 clipboard functions.
#include "platform/windows/clipboard_html.hpp"

#include <windows.h>

#include <optional>
#include <string>

namespace fennick::platform {

namespace {

Error system_error(DWORD code) {
    char* buffer = nullptr;
    const DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, code, 0, reinterpret_cast<LPSTR>(&buffer), 0, nullptr);
    std::string text = n && buffer ? std::string(buffer, n) : std::string("unknown error");
    if (buffer) LocalFree(buffer);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    return Error::make(text + " (os error " + std::to_string(code) + ")");
}

struct ClipboardOpen {
    ~ClipboardOpen() { CloseClipboard(); }
};

struct GlobalLocked {
    HGLOBAL handle;
    const void* data;
    ~GlobalLocked() { GlobalUnlock(handle); }
};

}  // namespace

Result<std::optional<std::string>> read_windows_cf_html() {
    const UINT format = RegisterClipboardFormatW(L"HTML Format");
    if (format == 0 || !IsClipboardFormatAvailable(format)) return std::optional<std::string>{};

    bool opened = false;
    for (int attempt = 0; attempt < 11; ++attempt) {
        if (OpenClipboard(nullptr)) {
            opened = true;
            break;
        }
        if (attempt < 10) Sleep(0);
    }
    if (!opened) return system_error(GetLastError());
    const ClipboardOpen close_on_exit;

    HANDLE handle = GetClipboardData(format);
    if (handle == nullptr) return system_error(GetLastError());
    const void* data = GlobalLock(handle);
    if (data == nullptr) return system_error(GetLastError());
    const GlobalLocked unlock_on_exit{handle, data};
    const SIZE_T size = GlobalSize(handle);
    std::string bytes(static_cast<const char*>(data), size);
    // The block may be padded with NULs after the text.
    while (!bytes.empty() && bytes.back() == '\0') bytes.pop_back();
    return std::optional<std::string>{std::move(bytes)};
}

}  // namespace fennick::platform
