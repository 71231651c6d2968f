#pragma once
// The names a folder really holds, asked of the system itself: on Windows with FindFirstFileW and
// the UTF-16 name converted by the system (MultiByteToWideChar), not by the program's path code,
// so a name written in the ANSI code page (mojibake) is told from the real Unicode name.
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>

#ifdef _WIN32
#include <windows.h>
#endif

namespace fennick::testing {

#ifdef _WIN32
inline std::wstring system_utf16(std::string_view utf8) {
    const int n =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}
#endif

// Whether `folder` holds an entry whose stored name is exactly `utf8_name`.
inline bool holds_entry_named(const std::filesystem::path& folder, std::string_view utf8_name) {
#ifdef _WIN32
    const std::wstring wanted = system_utf16(utf8_name);
    WIN32_FIND_DATAW found{};
    HANDLE h = FindFirstFileW((folder.native() + L"\\*").c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return false;
    bool seen = false;
    do {
        seen = seen || wanted == found.cFileName;
    } while (FindNextFileW(h, &found));
    FindClose(h);
    return seen;
#else
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
        if (e.path().filename().native() == utf8_name) return true;
    }
    return false;
#endif
}

// Whether the chain of names below `root` is stored as these names, each one level deeper; the
// deeper levels are looked up under the names the system gives back, not under the program's.
inline bool stored_as(const std::filesystem::path& root, std::initializer_list<std::string_view> utf8_names) {
#ifdef _WIN32
    std::wstring at = root.native();
    for (std::string_view name : utf8_names) {
        if (!holds_entry_named(at, name)) return false;
        at += L"\\" + system_utf16(name);
    }
    return GetFileAttributesW(at.c_str()) != INVALID_FILE_ATTRIBUTES;
#else
    std::filesystem::path at = root;
    for (std::string_view name : utf8_names) {
        if (!holds_entry_named(at, name)) return false;
        at /= std::string(name);
    }
    return true;
#endif
}

}  // namespace fennick::testing
