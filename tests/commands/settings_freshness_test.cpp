// Settings edited by hand between two captures: the second capture follows the edit, however
// little the file's size and time show of it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>

#include "commands/command_harness.hpp"
#include "platform/file_io.hpp"
#include "settings/settings_json.hpp"

namespace fennick::testing {
namespace {

namespace fs = std::filesystem;

struct Edit {
    const char* name;
    bool settings_old;  // saved long enough ago that a parsed copy is kept
    std::function<void(const fs::path& file, const std::string& text)> apply;
    std::function<void(const fs::path& file)> before = [](const fs::path&) {};  // before the first load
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

// A time that a user's script puts on the file after every edit.
const FileTime FIXED_TIME = std::chrono::file_clock::from_sys(
    std::chrono::sys_seconds{std::chrono::sys_days{std::chrono::year{2024} / 1 / 1}} + std::chrono::hours(9));

// An edit made after the file system's clock has moved on from the file's last change, as every
// edit by hand is: a probe beside the file is rewritten until its change time is the later one.
void step_past_change_time(const fs::path& p) {
    const fs::path probe = p.string() + ".probe";
    auto last = file_io::file_stamp(p);
    ASSERT_TRUE(last) << last.error().full();
    for (int i = 0; i < 1'000'000; ++i) {
        write_file(probe, std::to_string(i));
        auto now = file_io::file_stamp(probe);
        ASSERT_TRUE(now) << now.error().full();
        if (now->changed_ns > last->changed_ns) break;
    }
    fs::remove(probe);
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
    // The tools that put a file's modification time back: only the change time tells.
    {"edited_then_touch_r_to_a_copy_of_it", true,
     [](const fs::path& p, const std::string& text) {
         const fs::path reference = p.string() + ".orig";
         write_file(reference, read_file(p));
         set_mtime(reference, mtime_of(p));
         write_in_place(p, text);
         set_mtime(p, mtime_of(reference));
     }},
    {"edited_then_touch_d_to_a_fixed_date", true,
     [](const fs::path& p, const std::string& text) {
         write_in_place(p, text);
         set_mtime(p, FIXED_TIME);
     },
     [](const fs::path& p) { set_mtime(p, FIXED_TIME); }},
    {"cp_p_from_a_file_of_the_same_size_and_time", true,
     [](const fs::path& p, const std::string& text) {
         const fs::path source = p.string() + ".edited";
         write_file(source, text);
         set_mtime(source, mtime_of(p));
         write_in_place(p, read_file(source));  // cp writes into the file that is there
         set_mtime(p, mtime_of(source));
     }},
    // rsync renames a temporary over the file with the source's time; the file system may give
    // the temporary the inode number of a file freed a moment before, here the one parsed.
    {"rsync_t_onto_the_inode_number_it_had", true,
     [](const fs::path& p, const std::string& text) {
         const FileTime t = mtime_of(p);
         const fs::path temporary = p.parent_path() / ".settings.json.rsync";
         fs::rename(p, temporary);
         write_in_place(temporary, text);
         set_mtime(temporary, t);
         fs::rename(temporary, p);
     }},
};

class SettingsEdits : public Home, public ::testing::WithParamInterface<Edit> {
protected:
    void TearDown() override {
        keep_recently_changed_settings = false;
        Home::TearDown();
    }
};

TEST_P(SettingsEdits, TheNextCaptureFollowsTheEdit) {
    AppSettings first = settings_with_notes(), second = settings_with_notes();
    first.save_dir = (notes() / "aaaa").string();
    second.save_dir = (notes() / "bbbb").string();
    write_settings(first);
    const std::string edited = write_settings_pretty(second);
    ASSERT_EQ(edited.size(), fs::file_size(settings_file()));
    if (GetParam().settings_old) {
        set_mtime(settings_file(), mtime_of(settings_file()) - std::chrono::seconds(60));
        keep_recently_changed_settings = true;  // its change time is recent all the same
    }
    GetParam().before(settings_file());
    const std::string capture = R"({"request":{"content":"x","tags":[],"source_type":"text","processor_id":"none"}})";
    ASSERT_TRUE(call("save_text_record", capture).answer.ok);
    ASSERT_TRUE(call("save_text_record", capture).answer.ok);  // from the kept copy, when there is one
    EXPECT_TRUE(fs::exists(notes() / "aaaa" / (local_date_today() + ".md")));

    if (GetParam().settings_old) step_past_change_time(settings_file());
    GetParam().apply(settings_file(), edited);
    auto r = call("save_text_record", capture);
    ASSERT_TRUE(r.answer.ok) << r.answer.json;
    EXPECT_EQ(r.answer.json, save_result_body({(notes() / "bbbb" / (local_date_today() + ".md")).string(), false}));
}

INSTANTIATE_TEST_SUITE_P(Kinds, SettingsEdits, ::testing::ValuesIn(edits),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace fennick::testing
