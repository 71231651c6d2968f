// Links at an attachment's name under wine, which makes none itself (CreateSymbolicLinkW and
// FSCTL_SET_REPARSE_POINT do nothing there): the link is made on the Unix side with ln, and wine
// then shows a folder link as a reparse point and opens through a file link. The savers must take
// the next name and leave what the link points at alone. (Elsewhere the link tests beside the
// savers' other tests make the links with the system's own call.)
#ifdef _WIN32
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "common/utf8_path.hpp"
#include "image_files.hpp"
#include "storage/attachments.hpp"
#include "stored_names.hpp"
#include "test_support.hpp"

namespace fennick {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

const std::string DATE = "2025-03-01";
const std::string STAMP = "090501";

using UnixName = char*(__cdecl*)(const wchar_t*);

UnixName wine_unix_name() {
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    // Through void(*)(): the one cast between function types that the compiler takes as deliberate.
    return kernel ? reinterpret_cast<UnixName>(
                        reinterpret_cast<void (*)()>(GetProcAddress(kernel, "wine_get_unix_file_name")))
                  : nullptr;
}

std::string unix_name(UnixName convert, const fs::path& path) {
    char* name = convert(path.c_str());
    std::string out = name ? name : "";
    HeapFree(GetProcessHeap(), 0, name);
    return out;
}

// `link` pointing at `target`, made by ln on the Unix side of wine; false when not under wine.
// `made` tells when wine shows the link; by default, once the folder lists it.
bool unix_symlink(const fs::path& target, const fs::path& link, const std::function<bool()>& made = {}) {
    const UnixName convert = wine_unix_name();
    if (!convert) return false;
    std::wstring command = L"/bin/ln -s " + utf8_path(unix_name(convert, target)).native() + L" " +
                           utf8_path(unix_name(convert, link)).native();
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(L"/bin/ln", command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
        return false;
    // A Unix process started from wine gives no handle to wait on: wait for the link instead.
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    for (int i = 0; i < 1000; ++i) {
        if (made ? made() : testing::holds_entry_named(link.parent_path(), path_utf8(link.filename()))) return true;
        Sleep(10);
    }
    return false;
}

#define UNIX_SYMLINK_OR_SKIP(target, link) \
    if (!unix_symlink((target), (link))) GTEST_SKIP() << "no link made: not under wine (no Unix side), or ln made none"

struct Vault {
    TempDir tmp;
    std::string save = path_utf8(tmp.path / "vault");
    fs::path first = attachment_path(save, DATE, STAMP, "png");
    fs::path second = first.parent_path() / "2025-03-01-090501-2.png";
    Vault() { fs::create_directories(first.parent_path()); }
};

// Wine lists no dangling link, so the link is made to a file that is then removed.
TEST(WineLinks, DanglingFileLinkAtTheNameIsNotWrittenThrough) {
    Vault v;
    const fs::path victim = v.tmp / "victim.png";
    testing::write_file(victim, "gone soon");
    UNIX_SYMLINK_OR_SKIP(victim, v.first);
    ASSERT_TRUE(DeleteFileW(victim.c_str()));
    auto saved = save_png_attachment(v.save, DATE, STAMP, std::string(4, '\x01'), 1, 1);
    ASSERT_TRUE(saved.ok()) << saved.error().full();
    EXPECT_EQ(*saved, "attachments/2025/03/2025-03-01-090501-2.png");
    EXPECT_FALSE(fs::exists(victim));
}

TEST(WineLinks, FileLinkToAnotherFileIsNotCopiedOver) {
    Vault v;
    const fs::path precious = v.tmp / "precious.png";
    testing::write_file(precious, "precious");
    testing::write_file(v.tmp / "drop.png", testing::image_bytes("png", "dropped"));
    UNIX_SYMLINK_OR_SKIP(precious, v.first);
    auto copied = copy_image_attachment(v.save, DATE, STAMP, v.tmp / "drop.png");
    ASSERT_TRUE(copied.ok()) << copied.error().full();
    EXPECT_EQ(*copied, "attachments/2025/03/2025-03-01-090501-2.png");
    EXPECT_EQ(testing::read_file(precious), "precious");
    EXPECT_EQ(testing::read_file(v.second), testing::image_bytes("png", "dropped"));
}

TEST(WineLinks, FolderReparsePointAtTheNameIsTakenAndNotEntered) {
    Vault v;
    const fs::path elsewhere = v.tmp / "elsewhere";
    fs::create_directories(elsewhere);
    UNIX_SYMLINK_OR_SKIP(elsewhere, v.first);
    const DWORD attributes = GetFileAttributesW(v.first.c_str());
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
    auto saved = save_png_attachment(v.save, DATE, STAMP, std::string(4, '\x01'), 1, 1);
    ASSERT_TRUE(saved.ok()) << saved.error().full();
    EXPECT_EQ(*saved, "attachments/2025/03/2025-03-01-090501-2.png");
    EXPECT_TRUE(fs::is_empty(elsewhere));
}

// Wine lists no link that leads nowhere: the loop is made when the system cannot resolve the name.
TEST(WineLinks, LinkLoopIsToldAsALoop) {
    Vault v;
    const fs::path loop = v.tmp / "loop.png";
    const auto resolves_round = [&] {
        return GetFileAttributesW(loop.c_str()) == INVALID_FILE_ATTRIBUTES &&
               GetLastError() == ERROR_CANT_RESOLVE_FILENAME;
    };
    if (!unix_symlink(loop, loop, resolves_round)) GTEST_SKIP() << "no link made: not under wine (no Unix side)";
    auto copied = copy_image_attachment(v.save, DATE, STAMP, loop);
    ASSERT_FALSE(copied.ok());
    EXPECT_EQ(copied.error().full(), "image source is a link loop: " + path_utf8(loop));
}

}  // namespace
}  // namespace fennick
#endif
