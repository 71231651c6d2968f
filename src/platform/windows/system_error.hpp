#pragma once
// A Win32 error code as an Error: the system's text (UTF-8) and the code.
#include <windows.h>

#include <string>

#include "common/result.hpp"

namespace fennick::platform {

// UTF-8 of UTF-16 text; unpaired surrogates become U+FFFD.
inline std::string utf8_of_wide(const wchar_t* text, int length) {
    if (length <= 0) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), n, nullptr, nullptr);
    return out;
}

// `module` holds the message table (winhttp.dll for its own codes); null for the system's.
inline Error windows_error(DWORD code, HMODULE module = nullptr) {
    wchar_t* buffer = nullptr;
    const DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS |
                        (module ? FORMAT_MESSAGE_FROM_HMODULE : FORMAT_MESSAGE_FROM_SYSTEM);
    const DWORD n = FormatMessageW(flags, module, code, 0, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
    std::string text = n && buffer ? utf8_of_wide(buffer, static_cast<int>(n)) : std::string("unknown error");
    if (buffer) LocalFree(buffer);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    return Error::make(text + " (os error " + std::to_string(code) + ")");
}

}  // namespace fennick::platform
