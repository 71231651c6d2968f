/*
 * Turns a path into the verbatim "\\?\" form for the Win32 file calls: a path not already verbatim
 * or a device's is first resolved by the system against the current folder, a path that names a
 * stream is refused, and the result gets the verbatim or verbatim-UNC prefix.
 */
#include "platform/windows/long_paths.hpp"

#include <windows.h>

#include <string_view>

#include "platform/windows/system_error.hpp"

namespace fennick::platform {
namespace {

constexpr std::wstring_view VERBATIM = L"\\\\?\\";
constexpr std::wstring_view DEVICE = L"\\\\.\\";

bool names_stream(std::wstring_view full) {
    // A verbatim or device prefix and then a drive "X:" are skipped: "\\?\C:\a\b:s" searches from
    // "\a\b:s" and finds the stream's colon, while "C:\a" finds none.
    size_t from = full.starts_with(VERBATIM) || full.starts_with(DEVICE) ? 4 : 0;
    const auto letter = [](wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); };
    if (full.size() >= from + 2 && letter(full[from]) && full[from + 1] == L':') from += 2;
    return full.find(L':', from) != std::wstring_view::npos;
}

Result<std::wstring> full_path(const std::wstring& given) {
    std::wstring full;
    DWORD size = GetFullPathNameW(given.c_str(), 0, nullptr, nullptr);
    for (;;) {
        if (size == 0) return windows_error(GetLastError());
        full.resize(size);
        const DWORD n = GetFullPathNameW(given.c_str(), size, full.data(), nullptr);
        if (n == 0) return windows_error(GetLastError());
        // The filling call returns the length without the terminator when the buffer fits, else
        // the size it needs, so n < size means success.
        if (n < size) {
            full.resize(n);
            return full;
        }
        size = n;  // the current folder changed in between
    }
}

}  // namespace

Result<std::wstring> long_path(const std::filesystem::path& path) {
    const std::wstring& given = path.native();
    if (given.empty()) return windows_error(ERROR_PATH_NOT_FOUND);
    std::wstring full;
    if (given.starts_with(VERBATIM) || given.starts_with(DEVICE)) {
        full = given;
    } else {
        FENNICK_TRY_ASSIGN(full, full_path(given));
    }
    if (names_stream(full)) return Error::make("the path names an alternate data stream (a \":\" after the drive)");
    if (full.starts_with(VERBATIM) || full.starts_with(DEVICE)) return full;
    // Example: "\\server\share\a" becomes "\\?\UNC\server\share\a".
    if (full.starts_with(L"\\\\")) return std::wstring(VERBATIM) + L"UNC\\" + full.substr(2);
    return std::wstring(VERBATIM) + full;
}

}  // namespace fennick::platform
