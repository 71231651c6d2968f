// The real XDG-based known folders, steered through the environment of this test process.
#include "platform/known_folders.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "test_support.hpp"

namespace fennick::platform {
namespace {

namespace fs = std::filesystem;

struct Env {
    const char* home;
    const char* config;
    const char* data;
};

// Sets the variable when a value is given and removes it for nullptr, so a case can tell an unset
// variable from an empty one.
void set(const char* name, const char* value) {
    if (value) {
        fennick::testing::set_env(name, value);
    } else {
        fennick::testing::unset_env(name);
    }
}

// Each case sets or removes all three variables, so nothing from an earlier case or the test's own
// environment carries over.
void apply(const Env& e) {
    set("HOME", e.home);
    set("XDG_CONFIG_HOME", e.config);
    set("XDG_DATA_HOME", e.data);
}

TEST(KnownFolders, XdgFoldersAndTheirFallbacks) {
    struct Case {
        Env env;
        std::optional<fs::path> roaming, local, profile;
    };
    // Without HOME, each folder built from HOME is nullopt, but an absolute XDG_CONFIG_HOME still
    // gives the roaming folder, as the last case shows.
    const Case cases[] = {
        {{"/h", nullptr, nullptr}, "/h/.config", "/h/.local/share", "/h"},
        {{"/h", "/c", "/d"}, "/c", "/d", "/h"},
        {{"/h", "rel", ""}, "/h/.config", "/h/.local/share", "/h"},  // relative and empty are ignored
        {{nullptr, nullptr, nullptr}, std::nullopt, std::nullopt, std::nullopt},
        {{nullptr, "/c", nullptr}, "/c", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        apply(c.env);
        EXPECT_EQ(roaming_app_data_dir(), c.roaming);
        EXPECT_EQ(local_app_data_dir(), c.local);
        EXPECT_EQ(profile_dir(), c.profile);
    }
}

TEST(KnownFolders, DocumentsFromUserDirs) {
    testing::TempDir home;
    const std::string h = home.path.string();
    apply({h.c_str(), nullptr, nullptr});
    const fs::path dirs = home.path / ".config" / "user-dirs.dirs";

    // With no user-dirs.dirs, documents_dir falls back to ~/Documents only once that folder
    // exists, as the next two checks show.
    EXPECT_EQ(documents_dir(), std::nullopt);  // no user-dirs, no ~/Documents
    fs::create_directories(home.path / "Documents");
    EXPECT_EQ(documents_dir(), home.path / "Documents");

    struct Case {
        std::string line;
        std::optional<fs::path> expected;
    };
    // Each case rewrites the whole file with one line: $HOME becomes the home folder, a bare
    // "$HOME/" gives nullopt, and a file without XDG_DOCUMENTS_DIR falls back to ~/Documents,
    // which exists by now.
    const Case cases[] = {
        {"XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"", home.path / "Dokumente"},
        {"XDG_DOCUMENTS_DIR=\"/srv/docs\"", fs::path("/srv/docs")},
        {"XDG_DOCUMENTS_DIR=\"$HOME/\"", std::nullopt},  // switched off
        {"XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"", home.path / "Documents"},
    };
    for (const auto& c : cases) {
        // The cases share one test, so the trace names the line behind any failure.
        SCOPED_TRACE(c.line);
        testing::write_file(dirs, "# written by xdg-user-dirs-update\n" + c.line + "\n");
        EXPECT_EQ(documents_dir(), c.expected);
    }
}

}  // namespace
}  // namespace fennick::platform
