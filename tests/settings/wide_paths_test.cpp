// The settings file below folders with Chinese characters and spaces, and a save folder named so:
// the file lands on the real Unicode names, and the names come back as the same UTF-8 text.
#include <gtest/gtest.h>

#include "common/utf8_path.hpp"
#include "fakes/fake_credential_store.hpp"
#include "fakes/fake_known_folders.hpp"
#include "settings/defaults.hpp"
#include "settings/settings_file.hpp"
#include "stored_names.hpp"
#include "test_support.hpp"

namespace fennick {
namespace {

namespace fs = std::filesystem;
using testing::stored_as;

const std::string SEP = path_utf8(fs::path("a") / "b").substr(1, 1);

TEST(WidePathSettings, SavedAndLoadedInAWideFolder) {
    testing::TempDir tmp;
    fake::reset_credential_store();
    fake::known_folders() = {};
    fake::known_folders().roaming = tmp.path / utf8_path("配置 文件夹");

    auto path = settings_path();
    ASSERT_TRUE(path.ok());
    AppSettings s = default_app_settings();
    s.save_dir = path_utf8(tmp.path) + SEP + "笔记 本" + SEP + "每日 记录";
    ASSERT_TRUE(save_settings_file(*path, s).ok());
    EXPECT_TRUE(stored_as(tmp.path, {"配置 文件夹", "Fennick", "settings.json"}));
    EXPECT_NE(testing::read_file(*path).find("笔记 本"), std::string::npos);  // UTF-8, not escaped

    s.tags.push_back("第二次");  // a second save replaces the file in place
    ASSERT_TRUE(save_settings_file(*path, s).ok());
    auto back = load_settings(*path);
    ASSERT_TRUE(back.ok()) << back.error().full();
    EXPECT_EQ(*back, s);
    EXPECT_EQ(std::distance(fs::directory_iterator(path->parent_path()), fs::directory_iterator()), 1);
}

TEST(WidePathSettings, DefaultSaveFolderBelowAWideDocumentsFolder) {
    testing::TempDir tmp;
    fake::known_folders() = {};
    fake::known_folders().documents = tmp.path / utf8_path("我的 文档");
    EXPECT_EQ(default_save_dir(), path_utf8(tmp.path) + SEP + "我的 文档" + SEP + "Fennick");
}

}  // namespace
}  // namespace fennick
