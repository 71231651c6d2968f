// Captures are on disk before they are reported saved: every write is followed by its flushes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "image_files.hpp"
#include "note_records.hpp"
#include "platform/file_io.hpp"
#include "storage/attachments.hpp"
#include "storage/note_files.hpp"
#include "test_support.hpp"

namespace fennick {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using testing::record_of;
using testing::TempDir;

// record_flush captures nothing, so its log lives at namespace scope, guarded because the observer
// and taken() both touch it.
std::mutex flushes_mutex;
std::vector<fs::path> flushes;

void record_flush(const fs::path& p) {
    std::lock_guard lock(flushes_mutex);
    flushes.push_back(p);
}

struct Flushes : ::testing::Test {
    TempDir dir;
    // Cleared before the observer is installed, so an earlier test's flushes don't count.
    void SetUp() override {
        std::lock_guard lock(flushes_mutex);
        flushes.clear();
        file_io::flush_observer = record_flush;
    }
    void TearDown() override { file_io::flush_observer = nullptr; }
    // Returns and empties the log, so each check sees only the flushes since the previous one.
    std::vector<fs::path> taken() {
        std::lock_guard lock(flushes_mutex);
        auto out = flushes;
        flushes.clear();
        return out;
    }
};

TEST_F(Flushes, AnAppendFlushesTheNoteAndANewNoteItsFolders) {
    // dir exists but vault and daily do not, so the first append makes two folders and flushes
    // each parent that gained an entry.
    const fs::path save = dir / "vault" / "daily";
    const fs::path note = save / "2025-03-01.md";
    ASSERT_TRUE(append_record(save.string(), "2025-03-01", record_of("first")));
    // The new folders into their parents, the note's bytes, then its entry in the folder.
    EXPECT_THAT(taken(), ElementsAre(dir.path, dir / "vault", note, save));

    // The note and its folders now exist, so later writes flush only the note itself.
    ASSERT_TRUE(append_record_with_marker(save.string(), "2025-03-01", record_of("second"), "id-1"));
    EXPECT_THAT(taken(), ElementsAre(note));
    ASSERT_TRUE(insert_ai_output(save.string(), "2025-03-01", "id-9", "h", "answer without its marker"));
    EXPECT_THAT(taken(), ElementsAre(note));
}

TEST_F(Flushes, AttachmentsAreFlushedWithTheirFolders) {
    const fs::path save = dir / "vault";
    // vault already exists, so the folders flushed start at save, the parent of the new
    // attachments folder.
    fs::create_directories(save);
    auto png = save_png_attachment(save.string(), "2025-03-01", "090501", std::string(4, '\xff'), 1, 1);
    ASSERT_TRUE(png) << png.error().full();
    const fs::path month = save / "attachments" / "2025" / "03";
    EXPECT_THAT(taken(), ElementsAre(save, save / "attachments", save / "attachments" / "2025",
                                     month / "2025-03-01-090501.png", month));

    // The month folder now exists, so the copy flushes just the new file and the folder that
    // gained its entry.
    testing::write_file(dir / "drop.jpg", testing::image_bytes("jpg", "jpeg bytes"));
    auto copy = copy_image_attachment(save.string(), "2025-03-01", "090501", dir / "drop.jpg");
    ASSERT_TRUE(copy) << copy.error().full();
    EXPECT_THAT(taken(), ElementsAre(month / "2025-03-01-090501.jpg", month));
}

}  // namespace
}  // namespace fennick
