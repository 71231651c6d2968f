// Settings edited by hand between two captures: the second capture follows the edit, however
// little the file's size and time show of it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>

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

using FileTime = fs::file_time_type;
// The finest step of a file's time set here: a nanosecond; on Windows a second, as the C++ library
// sets a file's time there in whole seconds.
#ifdef _WIN32
constexpr std::chrono::nanoseconds TIME_TICK{std::chrono::seconds(1)};
#else
constexpr std::chrono::nanoseconds TIME_TICK{1};
#endif

FileTime mtime_of(const fs::path& p) { return fs::last_write_time(p); }

void set_mtime(const fs::path& p, FileTime t) {
    std::error_code ec;
    fs::last_write_time(p, t, ec);
    ASSERT_FALSE(ec) << ec.message();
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
         const FileTime t = mtime_of(p);
         write_in_place(p, text);
         set_mtime(p, t);
     }},
    {"in_place_same_second_and_size", true,
     [](const fs::path& p, const std::string& text) {
         FileTime t = mtime_of(p);
         write_in_place(p, text);
         const bool last_tick = t.time_since_epoch() % std::chrono::seconds(1) + TIME_TICK >= std::chrono::seconds(1);
         t += last_tick ? -TIME_TICK : TIME_TICK;  // within the same second
         set_mtime(p, t);
     }},
    {"renamed_over_with_the_same_size_and_time", true,
     [](const fs::path& p, const std::string& text) {
         const FileTime t = mtime_of(p);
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
        set_mtime(settings_file(), mtime_of(settings_file()) - std::chrono::seconds(60));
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
