// Settings edited by hand between two captures: the second capture follows the edit, however
// little the file's size and time show of it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include "commands/command_harness.hpp"
#include "settings/settings_json.hpp"

namespace fennick::testing {
namespace {

namespace fs = std::filesystem;

struct Edit {
    const char* name;
    bool settings_old;  // saved long enough ago that a parsed copy is kept
    std::function<void(const fs::path& file, const std::string& text)> apply;
};
void PrintTo(const Edit& e, std::ostream* os) { *os << e.name; }

struct timespec mtime_of(const fs::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_mtim;
}

void set_mtime(const fs::path& p, struct timespec t) {
    const struct timespec times[2] = {t, t};
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
}

void write_in_place(const fs::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary | std::ios::in | std::ios::out);
    out << text;
}

const Edit edits[] = {
    // Saved a moment ago, then changed again within one tick of the file system's clock: size,
    // time and inode all stay as they were.
    {"in_place_within_one_clock_tick", false,
     [](const fs::path& p, const std::string& text) {
         const struct timespec t = mtime_of(p);
         write_in_place(p, text);
         set_mtime(p, t);
     }},
    {"in_place_same_second_and_size", true,
     [](const fs::path& p, const std::string& text) {
         struct timespec t = mtime_of(p);
         write_in_place(p, text);
         t.tv_nsec = t.tv_nsec == 999999999 ? t.tv_nsec - 1 : t.tv_nsec + 1;
         set_mtime(p, t);
     }},
    {"renamed_over_with_the_same_size_and_time", true,
     [](const fs::path& p, const std::string& text) {
         const struct timespec t = mtime_of(p);
         write_file(p.string() + ".new", text);
         set_mtime(p.string() + ".new", t);
         fs::rename(p.string() + ".new", p);
     }},
};

class SettingsEdits : public Home, public ::testing::WithParamInterface<Edit> {};

TEST_P(SettingsEdits, TheNextCaptureFollowsTheEdit) {
    AppSettings first = settings_with_notes(), second = settings_with_notes();
    first.save_dir = (notes() / "aaaa").string();
    second.save_dir = (notes() / "bbbb").string();
    write_settings(first);
    const std::string edited = write_settings_pretty(second);
    ASSERT_EQ(edited.size(), fs::file_size(settings_file()));
    if (GetParam().settings_old) {
        struct timespec t = mtime_of(settings_file());
        t.tv_sec -= 60;
        set_mtime(settings_file(), t);
    }
    const std::string capture = R"({"request":{"content":"x","tags":[],"source_type":"text","processor_id":"none"}})";
    ASSERT_TRUE(call("save_text_record", capture).answer.ok);
    ASSERT_TRUE(call("save_text_record", capture).answer.ok);  // from the kept copy, when there is one
    EXPECT_TRUE(fs::exists(notes() / "aaaa" / (local_date_today() + ".md")));

    GetParam().apply(settings_file(), edited);
    auto r = call("save_text_record", capture);
    ASSERT_TRUE(r.answer.ok) << r.answer.json;
    EXPECT_EQ(r.answer.json, save_result_body({(notes() / "bbbb" / (local_date_today() + ".md")).string(), false}));
}

INSTANTIATE_TEST_SUITE_P(Kinds, SettingsEdits, ::testing::ValuesIn(edits),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace fennick::testing
