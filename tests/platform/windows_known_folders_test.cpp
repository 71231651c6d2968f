// The Win32 known folders for real (SHGetKnownFolderPath), the settings path and the default save
// folder built from them, and the fallback chain when Windows has no folder to give: a folder of
// the user's shell folders is pointed at a place that does not exist, which makes the lookup
// fail as it does on Windows. That changes the registry of the whole prefix, so these tests run
// alone (RUN_SERIAL) and put every value back.
#include <windows.h>

#include <shlobj.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "common/utf8_path.hpp"
#include "long_path_support.hpp"
#include "platform/known_folders.hpp"
#include "settings/defaults.hpp"
#include "settings/settings_file.hpp"
#include "storage/note_lock.hpp"
#include "test_support.hpp"

namespace fennick {
namespace {

namespace fs = std::filesystem;

// The older shell call for the same folder, asked independently of the code under test.
fs::path csidl_folder(int csidl) {
    wchar_t buffer[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, buffer))) return {};
    return buffer;
}

// Points one value of the user's shell folders at another folder until destroyed.
class RedirectedShellFolder {
public:
    RedirectedShellFolder(const wchar_t* value, const std::wstring& folder) : value_(value) {
        const LSTATUS opened = RegOpenKeyExW(
            HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders", 0,
            KEY_QUERY_VALUE | KEY_SET_VALUE, &key_);
        if (opened != ERROR_SUCCESS) return;
        DWORD size = 0;
        if (RegQueryValueExW(key_, value_, nullptr, &type_, nullptr, &size) != ERROR_SUCCESS) return;
        saved_.resize(size);
        if (RegQueryValueExW(key_, value_, nullptr, &type_, saved_.data(), &size) != ERROR_SUCCESS) return;
        ok_ = RegSetValueExW(key_, value_, 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                             static_cast<DWORD>((folder.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
    }
    ~RedirectedShellFolder() {
        if (ok_) RegSetValueExW(key_, value_, 0, type_, saved_.data(), static_cast<DWORD>(saved_.size()));
        if (key_) RegCloseKey(key_);
    }
    RedirectedShellFolder(const RedirectedShellFolder&) = delete;
    RedirectedShellFolder& operator=(const RedirectedShellFolder&) = delete;
    bool ok() const { return ok_; }

private:
    const wchar_t* value_;
    HKEY key_ = nullptr;
    DWORD type_ = 0;
    std::vector<BYTE> saved_;
    bool ok_ = false;
};

// The shell folder pointed at a place that does not exist.
struct MissingShellFolder : RedirectedShellFolder {
    explicit MissingShellFolder(const wchar_t* value)
        : RedirectedShellFolder(value, std::wstring(L"C:\\fennick-test-no-such-folder\\") + value) {}
};

TEST(WindowsKnownFolders, AnswersAsTheShellDoes) {
    struct Case {
        const char* name;
        std::optional<fs::path> found;
        int csidl;
    };
    const Case cases[] = {
        {"roaming application data", platform::roaming_app_data_dir(), CSIDL_APPDATA},
        {"local application data", platform::local_app_data_dir(), CSIDL_LOCAL_APPDATA},
        {"documents", platform::documents_dir(), CSIDL_PERSONAL},
        {"profile", platform::profile_dir(), CSIDL_PROFILE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.found.has_value());
        EXPECT_EQ(*c.found, csidl_folder(c.csidl));
        EXPECT_TRUE(c.found->is_absolute());
        EXPECT_TRUE(fs::is_directory(*c.found));
    }
    EXPECT_NE(platform::roaming_app_data_dir(), platform::local_app_data_dir());
}

TEST(WindowsKnownFolders, SettingsPathAndDefaultSaveFolderAreBuiltFromThem) {
    auto settings = settings_path();
    ASSERT_TRUE(settings.ok()) << settings.error().full();
    EXPECT_EQ(*settings, csidl_folder(CSIDL_APPDATA) / "Fennick" / "settings.json");
    EXPECT_EQ(default_save_dir(), path_text(csidl_folder(CSIDL_PERSONAL) / "Fennick"));
}

TEST(WindowsKnownFolders, FallbackChainWhenAFolderIsMissing) {
    const fs::path local = csidl_folder(CSIDL_LOCAL_APPDATA);
    const fs::path profile = csidl_folder(CSIDL_PROFILE);
    {
        MissingShellFolder documents(L"Personal");
        ASSERT_TRUE(documents.ok());
        EXPECT_EQ(platform::documents_dir(), std::nullopt);
        EXPECT_EQ(default_save_dir(), path_text(local / "Fennick"));
        {
            MissingShellFolder local_app_data(L"Local AppData");
            ASSERT_TRUE(local_app_data.ok());
            EXPECT_EQ(platform::local_app_data_dir(), std::nullopt);
            EXPECT_EQ(default_save_dir(), path_text(profile / "Fennick"));
        }
        EXPECT_EQ(default_save_dir(), path_text(local / "Fennick"));
    }
    EXPECT_EQ(default_save_dir(), path_text(csidl_folder(CSIDL_PERSONAL) / "Fennick"));

    MissingShellFolder roaming(L"AppData");
    ASSERT_TRUE(roaming.ok());
    EXPECT_EQ(platform::roaming_app_data_dir(), std::nullopt);
    auto settings = settings_path();
    ASSERT_FALSE(settings.ok());
    EXPECT_EQ(settings.error().full(), "cannot resolve config directory");
}

// A folder of `length` characters below `base`, in parts of at most 60.
fs::path folder_of_length(const fs::path& base, size_t length) {
    fs::path folder = base;
    for (char part = 'a'; folder.native().size() < length; ++part) {
        const size_t left = length - folder.native().size() - 1;
        folder /= std::string(std::min<size_t>(left, 60), part);
    }
    return folder;
}

// Known folders the shell still gives (below 260 characters) but whose files pass the limit: the
// settings file and the note lock files live there, with Windows' limit in place.
TEST(WindowsKnownFolders, FilesInKnownFoldersMayPassTheLengthLimit) {
    testing::TempDir tmp;
    const fs::path roaming = folder_of_length(tmp.path / "Roaming", 245);
    // Kept from run to run: the lock file stays open until the process ends, so its folder cannot
    // be removed; one note keeps it one file.
    const fs::path kept = fs::temp_directory_path() / "fennick-test-long-local";
    const fs::path local = folder_of_length(kept, 245);
    const fs::path note = kept / "2025-03-01.md";
    ASSERT_TRUE(testing::make_folders_verbatim(roaming));
    ASSERT_TRUE(testing::make_folders_verbatim(local));
    {
        RedirectedShellFolder roaming_app_data(L"AppData", roaming.native());
        RedirectedShellFolder local_app_data(L"Local AppData", local.native());
        ASSERT_TRUE(roaming_app_data.ok() && local_app_data.ok());
        ASSERT_EQ(platform::roaming_app_data_dir(), roaming);
        ASSERT_EQ(platform::local_app_data_dir(), local);
        testing::WithoutLongPaths limit;
        testing::ReportedLines reported;

        auto path = settings_path();
        ASSERT_TRUE(path.ok()) << path.error().full();
        EXPECT_EQ(*path, roaming / "Fennick" / "settings.json");
        AppSettings settings = default_app_settings();
        settings.save_dir = "D:\\notes";
        ASSERT_TRUE(save_settings_file(*path, settings).ok());
        auto loaded = load_user_settings(StoredKey::read);
        ASSERT_TRUE(loaded.ok()) << loaded.error().full();
        EXPECT_EQ(loaded->save_dir, "D:\\notes");

        // The first note lock of the process makes the lock folder below the local folder.
        { NoteWriteLock lock(note); }
        const fs::path lock_file = note_lock_file_path(note);
        EXPECT_EQ(lock_file.parent_path(), local / "Fennick" / "locks");
        EXPECT_GT(lock_file.native().size(), 260u);
        EXPECT_NE(GetFileAttributesW(testing::verbatim(lock_file).c_str()), INVALID_FILE_ATTRIBUTES);
        EXPECT_EQ(reported.text(), "");
    }
    testing::remove_tree(tmp.path);
}

}  // namespace
}  // namespace fennick
