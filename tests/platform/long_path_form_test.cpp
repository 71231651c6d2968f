// The form of a path for the Win32 file calls: absolute, "\" only, no "." or ".." parts, and
// behind "\\?\" (or "\\?\UNC\" for a share), whatever its length; a stream part is refused.
#include "platform/windows/long_paths.hpp"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace fennick {
namespace {

using platform::long_path;

std::wstring current_folder() {
    std::wstring folder(GetCurrentDirectoryW(0, nullptr), L'\0');
    folder.resize(GetCurrentDirectoryW(static_cast<DWORD>(folder.size()), folder.data()));
    if (!folder.ends_with(L'\\')) folder += L'\\';
    return folder;
}

TEST(LongPathForm, IsAbsoluteNormalisedAndVerbatim) {
    const std::wstring here = current_folder();
    const std::wstring deep = L"C:\\" + std::wstring(150, L'a') + L"\\" + std::wstring(150, L'b') + L"\\note.md";
    const struct {
        std::wstring given, expected;
    } cases[] = {
        {L"C:\\Users\\me\\notes\\2025-03-01.md", L"\\\\?\\C:\\Users\\me\\notes\\2025-03-01.md"},
        {deep, L"\\\\?\\" + deep},
        {L"C:/Users/me/notes/", L"\\\\?\\C:\\Users\\me\\notes\\"},
        {L"C:\\Users\\.\\me\\old\\..\\notes", L"\\\\?\\C:\\Users\\me\\notes"},
        {L"C:\\", L"\\\\?\\C:\\"},
        {L"\\\\server\\share\\notes\\a.md", L"\\\\?\\UNC\\server\\share\\notes\\a.md"},
        {L"//server/share/notes/../a.md", L"\\\\?\\UNC\\server\\share\\a.md"},
        {L"notes\\2025-03-01.md", L"\\\\?\\" + here + L"notes\\2025-03-01.md"},
        {L"./notes/../2025-03-01.md", L"\\\\?\\" + here + L"2025-03-01.md"},
        // Already whole: kept as given.
        {L"\\\\?\\C:\\a\\b", L"\\\\?\\C:\\a\\b"},
        {L"\\\\?\\UNC\\server\\share\\a", L"\\\\?\\UNC\\server\\share\\a"},
        {L"\\\\.\\pipe\\fennick", L"\\\\.\\pipe\\fennick"},
    };
    for (const auto& c : cases) {
        const auto got = long_path(c.given);
        ASSERT_TRUE(got.ok()) << std::string(c.given.begin(), c.given.end()) << ": " << got.error().full();
        EXPECT_EQ(*got, c.expected) << std::string(c.given.begin(), c.given.end());
    }
    EXPECT_FALSE(long_path(L"").ok());
}

TEST(LongPathForm, AStreamPartIsRefused) {
    for (const wchar_t* given :
         {L"C:\\shots\\a.txt:s.png", L"a.txt:s.png", L"C:\\vault:hidden\\2025-03-01.md", L"C:\\shots\\a.png::$DATA",
          L"\\\\server\\share\\a.txt:s", L"\\\\?\\C:\\a.txt:s", L"\\\\?\\UNC\\server\\share\\a:b"}) {
        const auto got = long_path(given);
        ASSERT_FALSE(got.ok()) << std::wstring(given).size();
        EXPECT_EQ(got.error().message(), "the path names an alternate data stream (a \":\" after the drive)");
    }
    // The drive's own colon, also in a path relative to that drive's current folder.
    for (const wchar_t* given : {L"C:\\a.png", L"c:a.png", L"\\\\?\\C:\\a.png"}) {
        EXPECT_TRUE(long_path(given).ok()) << std::wstring(given).size();
    }
}

}  // namespace
}  // namespace fennick
