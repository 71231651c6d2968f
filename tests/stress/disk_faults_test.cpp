// A full disk and read-only folders: every write reports its error text, and nothing already
// stored is lost or shortened. The folders live on a small tmpfs of their own (mount needs
// CAP_SYS_ADMIN; without it the tests are skipped with a message).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <future>
#include <memory>
#include <set>
#include <string>

#include "commands/dispatcher.hpp"
#include "common/json.hpp"
#include "daily_summary/daily_summary.hpp"
#include "fakes/fake_credential_store.hpp"
#include "fakes/fake_known_folders.hpp"
#include "image_files.hpp"
#include "settings/defaults.hpp"
#include "settings/settings_file.hpp"
#include "settings/settings_json.hpp"
#include "storage/attachments.hpp"
#include "storage/note_files.hpp"
#include "test_support.hpp"
#include "today_inbox/today_inbox.hpp"

namespace fennick {
namespace {

namespace fs = std::filesystem;
// The date whose note every failing write below targets.
constexpr const char* DATE = "2026-01-02";
// The marker written in SetUp, which the failing insert aims at and which must still be in the
// note afterwards.
constexpr const char* MARKER_ID = "6f1c2d3e-4a5b-4c6d-8e7f-001122334455";

// A mount namespace of our own, entered before any thread starts (the run time's workers must
// see the same mounts), so the tmpfs vanishes with the process whatever happens.
const bool PRIVATE_MOUNTS = [] {
    // Gives this process its own mount table; without the privilege this fails and every test
    // skips in SetUp.
    if (::unshare(CLONE_NEWNS) != 0) return false;
    // Making every mount under / private keeps the tmpfs mounts below from propagating out of this
    // namespace.
    return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}();

// Runs a command through the dispatcher and waits up to 30 seconds for its answer; the promise is
// shared so the callback can still fulfil it whichever thread calls it and whenever.
CommandAnswer call(const std::string& command, const std::string& args) {
    auto promise = std::make_shared<std::promise<CommandAnswer>>();
    auto future = promise->get_future();
    if (!dispatch_command(Invocation{command, args, [promise](CommandAnswer a) { promise->set_value(std::move(a)); }}))
        return {false, "not handled"};
    if (future.wait_for(std::chrono::seconds(30)) != std::future_status::ready) return {false, "no answer"};
    return future.get();
}

// Builds a text-capture request with no tags and processor "none", wrapped under "request".
std::string text_request(const std::string& content) {
    json::Json request = {
        {"content", content}, {"tags", json::Json::array()}, {"source_type", "text"}, {"processor_id", "none"}};
    return json::to_compact(json::Json{{"request", request}});
}

class SmallDisk : public ::testing::Test {
protected:
    testing::TempDir dir;
    fs::path mnt, notes, config;
    // Set only after the tmpfs is mounted, so TearDown never unmounts after a skipped SetUp.
    bool mounted = false;
    std::string today;

    void SetUp() override {
        mnt = dir.path / "mnt";
        fs::create_directories(mnt);
        // A 1 MB tmpfs is quick to fill to the last byte.
        if (!PRIVATE_MOUNTS || ::mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=1m,mode=0755") != 0)
            GTEST_SKIP() << "cannot mount a small tmpfs (" << std::strerror(errno) << "); disk-full test skipped";
        mounted = true;
        notes = mnt / "notes";
        config = mnt / "config";
        // Points the settings path into the tmpfs, so a full or read-only disk affects settings
        // writes too.
        fake::known_folders() = fake::KnownFolders{};
        fake::known_folders().roaming = config;
        // Clears any stored credential and the key variable, so the commands below run with no
        // key.
        fake::reset_credential_store();
        fennick::testing::unset_env("DEEPSEEK_API_KEY");
        AppSettings s = default_app_settings();
        s.save_dir = notes.string();
        ASSERT_TRUE(save_settings_file(settings_file(), s));
        // Both the fixed date's note and today's note get 20 records, so each is a non-empty file
        // whose bytes the checks compare.
        today = local_date_today();
        for (int i = 0; i < 20; ++i) {
            NoteRecord r{"09:00", "stored record " + std::to_string(i), {"kept"}, {}, SourceType::text};
            ASSERT_TRUE(append_record(notes.string(), DATE, r));
            ASSERT_TRUE(append_record(notes.string(), today, r));
        }
        // A marked record gives insert_ai_output a real marker to fail on.
        NoteRecord pending{"09:30", "waiting for its answer", {}, {}, SourceType::text};
        ASSERT_TRUE(append_record_with_marker(notes.string(), DATE, pending, MARKER_ID));
    }
    void TearDown() override {
        // A lazy detach unmounts even if something under the mount is still open.
        if (mounted) ::umount2(mnt.c_str(), MNT_DETACH);
    }

    fs::path settings_file() const { return config / "Fennick" / "settings.json"; }

    // Fills the tmpfs to the last byte.
    void fill_disk() {
        // The filler file is removed again in the full-disk test to free the space.
        const int fd = ::open((mnt / "filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        const std::string chunk(4096, 'f');
        // 4096-byte chunks until a write fails, then single bytes for the remainder smaller than a
        // chunk, so no byte is left free.
        while (::write(fd, chunk.data(), chunk.size()) > 0) {}
        const std::string byte(1, 'f');
        while (::write(fd, byte.data(), 1) > 0) {}
        ::close(fd);
    }

    // Every failed write below must leave these exactly as they are.
    struct Stored {
        std::string note, today_note, settings;
    };
    Stored stored() const {
        return {testing::read_file(note_path(notes.string(), DATE)),
                testing::read_file(note_path(notes.string(), today)), testing::read_file(settings_file())};
    }

    // Tries every kind of write; each must fail with its own error text and change nothing.
    void every_write_fails_and_keeps_what_is_stored(const std::string& append_error) {
        const Stored before = stored();
        // 40000 bytes cannot fit on the full disk, and on a read-only mount nothing fits.
        const std::string big(40000, 'x');
        // The note is compared after each append, so no partial append can pass unnoticed among
        // the twenty.
        for (int i = 0; i < 20; ++i) {
            NoteRecord r{"10:00", big + std::to_string(i), {}, {}, SourceType::text};
            auto a = append_record(notes.string(), DATE, r);
            ASSERT_FALSE(a.ok()) << "append " << i << " reported success";
            // The prefix is passed in because the append fails at a different step on each disk.
            EXPECT_TRUE(a.error().message().starts_with(append_error)) << a.error().full();
            EXPECT_EQ(stored().note, before.note) << "a failed append changed the note";
        }
        auto marked =
            append_record_with_marker(notes.string(), DATE, NoteRecord{"10:01", big, {}, {}, SourceType::text},
                                      "6f1c2d3e-4a5b-4c6d-8e7f-99999999999a");
        ASSERT_FALSE(marked.ok());
        EXPECT_TRUE(marked.error().message().starts_with(append_error)) << marked.error().full();

        // Insert and summary both rewrite the whole note, so both report the same update error on
        // either disk.
        auto inserted = insert_ai_output(notes.string(), DATE, MARKER_ID, "卡片", big);
        ASSERT_FALSE(inserted.ok());
        EXPECT_TRUE(inserted.error().message().starts_with("failed to update note file ")) << inserted.error().full();

        auto summary = write_daily_summary(notes.string(), DATE, "2026-01-02 23:59", big);
        ASSERT_FALSE(summary.ok());
        EXPECT_TRUE(summary.error().message().starts_with("failed to update note file ")) << summary.error().full();

        AppSettings s = default_app_settings();
        s.save_dir = notes.string();
        // 3000 tags make the settings text too large for the full disk.
        for (int i = 0; i < 3000; ++i) s.tags.push_back("tag-" + std::to_string(i));
        auto saved = save_settings_file(settings_file(), s);
        ASSERT_FALSE(saved.ok());
        EXPECT_TRUE(saved.error().message().starts_with("cannot write ")) << saved.error().full();

        // The same failure through the command: the answer is a JSON string holding the error
        // text.
        const CommandAnswer answer = call("save_text_record", text_request(big));
        EXPECT_FALSE(answer.ok) << answer.json;
        auto text = json::parse(answer.json);
        ASSERT_TRUE(text.ok()) << answer.json;
        EXPECT_EQ(text->kind, json::Kind::String) << answer.json;
        EXPECT_TRUE(text->text.starts_with(append_error)) << answer.json;

        // Attachments: a copied image file and a clipboard PNG, directly and through the command.
        const fs::path photo = dir.path / "photo.png";
        // A 200000-byte payload cannot be copied onto the full disk.
        testing::write_file(photo, testing::image_bytes("png", std::string(200000, 'p')));
        auto copied = copy_image_attachment(notes.string(), DATE, "20260102-100000", photo);
        ASSERT_FALSE(copied.ok());
        EXPECT_TRUE(copied.error().message().starts_with("failed to ")) << copied.error().full();
        // 512 × 512 × 4 = 1,048,576 bytes of RGBA, filled with a changing byte pattern rather than
        // zeros.
        std::string rgba(512 * 512 * 4, '\0');
        for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<char>((i * 2654435761u) >> 13);
        auto png = save_png_attachment(notes.string(), DATE, "20260102-100001", rgba, 512, 512);
        ASSERT_FALSE(png.ok());
        EXPECT_TRUE(png.error().message().starts_with("failed to ")) << png.error().full();
        json::Json image_request = {{"source_file_path", photo.string()},
                                    {"note", "n"},
                                    {"tags", json::Json::array()},
                                    {"processor_id", nullptr}};
        const CommandAnswer image_answer =
            call("save_image_record", json::to_compact(json::Json{{"request", image_request}}));
        EXPECT_FALSE(image_answer.ok) << image_answer.json;
        // More than two characters, so the rejection is more than an empty JSON string.
        EXPECT_GT(image_answer.json.size(), 2u) << "a rejection without its text";
        size_t attachment_files = 0;
        // The attachments folder may never have been created if the saver failed first.
        if (fs::exists(notes / "attachments"))
            for (const auto& e : fs::recursive_directory_iterator(notes / "attachments"))
                if (e.is_regular_file()) ++attachment_files;
        EXPECT_EQ(attachment_files, 0u) << "a failed attachment write left a file";

        const Stored after = stored();
        EXPECT_EQ(after.note, before.note);
        EXPECT_EQ(after.today_note, before.today_note);
        EXPECT_EQ(after.settings, before.settings);
        EXPECT_TRUE(parse_settings_json(after.settings).ok());
        // The failed insert must leave the marker in place, so the answer can still be inserted
        // later.
        EXPECT_NE(after.note.find("<!-- fennick-processor:" + std::string(MARKER_ID) + " -->"), std::string::npos);
        std::set<std::string> names;
        // Apart from attachments, the notes folder must hold exactly the two notes, with no
        // temporary file beside them.
        for (const auto& e : fs::directory_iterator(notes))
            if (e.path().filename() != "attachments") names.insert(e.path().filename().string());
        EXPECT_EQ(names, (std::set<std::string>{std::string(DATE) + ".md", today + ".md"}))
            << "a temporary file stayed";
        names.clear();
        for (const auto& e : fs::directory_iterator(settings_file().parent_path()))
            names.insert(e.path().filename().string());
        EXPECT_EQ(names, (std::set<std::string>{"settings.json"})) << "a temporary file stayed";
    }
};

TEST_F(SmallDisk, FullDiskFailsEveryWriteWithItsTextAndLosesNothing) {
    fill_disk();
    // On a full disk the append fails while writing, hence this prefix.
    every_write_fails_and_keeps_what_is_stored("failed to append to note file ");
    // Space again: the same writes go through.
    fs::remove(mnt / "filler");
    const std::string before = testing::read_file(note_path(notes.string(), DATE));
    NoteRecord r{"11:00", std::string(40000, 'y'), {}, {}, SourceType::text};
    ASSERT_TRUE(append_record(notes.string(), DATE, r));
    // The note must be its old bytes followed by exactly the new record's text.
    EXPECT_EQ(testing::read_file(note_path(notes.string(), DATE)), before + format_record(r));
    // The marker kept through the failed insert is now found and replaced.
    EXPECT_TRUE(insert_ai_output(notes.string(), DATE, MARKER_ID, "卡片", "answer"));
}

TEST_F(SmallDisk, ReadOnlyFolderFailsEveryWriteWithItsTextAndLosesNothing) {
    // Remounts the SetUp tmpfs read-only, with the files already stored on it.
    ASSERT_EQ(::mount(nullptr, mnt.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0) << std::strerror(errno);
    // On a read-only mount the append fails at opening the note, hence the other prefix.
    every_write_fails_and_keeps_what_is_stored("failed to open note file for append ");
}

}  // namespace
}  // namespace fennick
