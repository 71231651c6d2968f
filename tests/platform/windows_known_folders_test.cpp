// The Win32 known folders for real (SHGetKnownFolderPath), the settings path and the default save
// folder built from them, and the fallback chain when Windows has no folder to give: a folder of
// the user's shell folders is pointed at a place that does not exist, which makes the lookup
// fail as it does on Windows. That changes the registry of the whole prefix, so these tests run
// alone (RUN_SERIAL) and put every value back.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "common/utf8_path.hpp"
#include "platform/known_folders.hpp"
#include "settings/defaults.hpp"
#include "settings/settings_file.hpp"

namespace fennick {
namespace {

namespace fs = std::filesystem;

// The older shell call for the same folder, asked independently of the code under test.
fs::path csidl_folder(int csidl) {
    wchar_t buffer[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, buffer))) return {};
    return buffer;
}

// Points one value of the user's shell folders at a missing folder until destroyed.
class MissingShellFolder {
public:
    explicit MissingShellFolder(const wchar_t* value) : value_(value) {
        const LSTATUS opened = RegOpenKeyExW(
            HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders", 0,
            KEY_QUERY_VALUE | KEY_SET_VALUE, &key_);
        if (opened != ERROR_SUCCESS) return;
        DWORD size = 0;
        if (RegQueryValueExW(key_, value_, nullptr, &type_, nullptr, &size) != ERROR_SUCCESS) return;
        saved_.resize(size);
        if (RegQueryValueExW(key_, value_, nullptr, &type_, saved_.data(), &size) != ERROR_SUCCESS) return;
        const std::wstring missing = std::wstring(L"C:\\fennick-test-no-such-folder\\") + value_;
        ok_ = RegSetValueExW(key_, value_, 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(missing.c_str()),
                             static_cast<DWORD>((missing.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
    }
    ~MissingShellFolder() {
        if (ok_) RegSetValueExW(key_, value_, 0, type_, saved_.data(), static_cast<DWORD>(saved_.size()));
        if (key_) RegCloseKey(key_);
    }
    MissingShellFolder(const MissingShellFolder&) = delete;
    MissingShellFolder& operator=(const MissingShellFolder&) = delete;
    bool ok() const { return ok_; }

private:
    const wchar_t* value_;
    HKEY key_ = nullptr;
    DWORD type_ = 0;
    std::vector<BYTE> saved_;
    bool ok_ = false;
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

}  // namespace
}  // namespace fennick
