// A save folder and file names with Chinese characters and spaces: every writer and reader of the
// notes and attachments lands on the real Unicode names (checked with the system's own calls).
#include <gtest/gtest.h>

#include <algorithm>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "common/utf8_path.hpp"
#include "note_records.hpp"
#include "png_decoding/png_decoding.hpp"
#include "storage/attachments.hpp"
#include "storage/note_files.hpp"
#include "stored_names.hpp"
#include "test_support.hpp"
#include "today_inbox/today_inbox.hpp"
#include "today_inbox_reply.hpp"

namespace fennick {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::record_at;
using testing::stored_as;
using testing::TempDir;

const std::string DATE = "2025-03-01";
const std::string ID = "0b7e6c1a-2f5d-4c3e-9a8b-1d2e3f4a5b6c";

// Save folder two levels under TempDir whose names hold spaces and Chinese characters; save is the
// UTF-8 text the writers take, note is the path built from it with utf8_path, and note_stored
// checks the names as the system stored them.
struct WideVault {
    TempDir tmp;
    std::string save = path_utf8(tmp.path) + "/笔记 本/每日 记录";
    fs::path note = utf8_path(save) / "2025-03-01.md";
    bool note_stored() const { return stored_as(tmp.path, {"笔记 本", "每日 记录", "2025-03-01.md"}); }
};

TEST(WidePaths, CaptureAppendedAndReadBackByTheTodayView) {
    WideVault v;
    // The returned path must equal the one built from the UTF-8 folder text.
    auto first = append_record(v.save, DATE, NoteRecord{"09:05", "买牛奶", {"生活"}, {}, SourceType::clipboard});
    ASSERT_TRUE(first.ok()) << first.error().full();
    EXPECT_EQ(*first, v.note);
    // A two-line body is stored and read back whole by the today view.
    ASSERT_TRUE(append_record_with_marker(v.save, DATE, record_at("09:06", "第一行\n第二行"), ID).ok());
    EXPECT_TRUE(v.note_stored());

    auto inbox = testing::today_inbox_of(v.save, DATE);
    ASSERT_TRUE(inbox.ok()) << inbox.error().full();
    EXPECT_EQ(inbox->file_path, path_text(v.note));
    // Records come back with the later capture first: index 0 is the 09:06 one.
    ASSERT_EQ(inbox->records.size(), 2u);
    EXPECT_EQ(inbox->records[0].body, "第一行\n第二行");
    EXPECT_EQ(inbox->records[1].title, "买牛奶");
}

// The answer in place of its marker and the summary's rewrite both replace the note whole; the
// records around stay, and so do the note's attributes on Windows.
TEST(WidePaths, WholeNoteReplacementsKeepTheRestOfTheNote) {
    WideVault v;
    ASSERT_TRUE(append_record_with_marker(v.save, DATE, record_at("09:05", "问题"), ID).ok());
    ASSERT_TRUE(append_record(v.save, DATE, record_at("09:06", "之后")).ok());
#ifdef _WIN32
    // Hidden and archive are set so the check at the end can show that the whole-note replacements
    // keep them.
    const DWORD kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE;
    ASSERT_TRUE(SetFileAttributesW(v.note.c_str(), kept));
#endif
    ASSERT_TRUE(insert_ai_output(v.save, DATE, ID, "思想 卡片", "回答").ok());
    // The answer block replaces the marker line, and the 09:06 record after it is untouched.
    const std::string answered = "- 09:05 问题\n**处理方式：思想 卡片**\n\n回答\n- 09:06 之后\n";
    EXPECT_EQ(read_file(v.note), answered);
    {
        NoteWriteLock lock(v.note);  // as the daily summary holds it
        ASSERT_TRUE(rewrite_note(v.note, "## 今日总览\n\n" + answered).ok());
    }
    EXPECT_EQ(read_file(v.note), "## 今日总览\n\n" + answered);
    EXPECT_TRUE(v.note_stored());
    size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(v.note.parent_path())) ++entries;
    EXPECT_EQ(entries, 1u);  // no temporary left beside it
#ifdef _WIN32
    EXPECT_EQ(GetFileAttributesW(v.note.c_str()) & kept, kept);
#endif
}

TEST(WidePaths, AttachmentsAreCreatedExclusively) {
    WideVault v;
    // Four bytes per pixel for a 2x2 image.
    const std::string rgba(2 * 2 * 4, '\x7f');
    auto first = save_png_attachment(v.save, DATE, "090501", rgba, 2, 2);
    ASSERT_TRUE(first.ok()) << first.error().full();
    // The name is the date and the given time under attachments/year/month, relative to the save
    // folder.
    EXPECT_EQ(*first, "attachments/2025/03/2025-03-01-090501.png");
    const fs::path first_file = utf8_path(v.save) / utf8_path(*first);
    const std::string first_bytes = read_file(first_file);

    // Same date and time again: the name already taken is not overwritten, and the new file gets
    // -2.
    auto second = save_png_attachment(v.save, DATE, "090501", std::string(2 * 2 * 4, '\x10'), 2, 2);
    ASSERT_TRUE(second.ok()) << second.error().full();
    EXPECT_EQ(*second, "attachments/2025/03/2025-03-01-090501-2.png");

    // A dropped file whose own name is wide takes the next name.
    const fs::path source = v.tmp.path / utf8_path("截图 一.PNG");
    testing::write_file(source, first_bytes);
    // The source's upper-case .PNG extension comes out lower-case, under the next free suffix, -3.
    auto copy = copy_image_attachment(v.save, DATE, "090501", source);
    ASSERT_TRUE(copy.ok()) << copy.error().full();
    EXPECT_EQ(*copy, "attachments/2025/03/2025-03-01-090501-3.png");

    EXPECT_EQ(read_file(first_file), first_bytes);  // never overwritten
    // Decoding the first file gives back the first pixels, not those of the second save.
    EXPECT_EQ(testing::decode_png(first_bytes).rgba, rgba);
    for (std::string_view name : {"2025-03-01-090501.png", "2025-03-01-090501-2.png", "2025-03-01-090501-3.png"}) {
        EXPECT_TRUE(stored_as(v.tmp.path, {"笔记 本", "每日 记录", "attachments", "2025", "03", name})) << name;
    }
}

// Bytes whose tail lies on a page the process may not read: the system refuses the write there,
// having written what came before it (Linux) or nothing (Windows).
class UnreadableTail {
public:
    // Maps two pages, makes the second inaccessible and copies readable to the very end of the
    // first, so bytes() spans readable and then unreadable bytes of the protected page; for the 20
    // bytes of "- 09:06 写了一半", start_ is base_ + page_ - 20 and size_ is 120.
    UnreadableTail(std::string_view readable, size_t unreadable) {
#ifdef _WIN32
        SYSTEM_INFO info{};
        GetSystemInfo(&info);
        page_ = info.dwPageSize;
        base_ = static_cast<char*>(VirtualAlloc(nullptr, 2 * page_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        DWORD old = 0;
        ok_ = base_ && VirtualProtect(base_ + page_, page_, PAGE_NOACCESS, &old);
#else
        page_ = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
        void* m = ::mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        base_ = m == MAP_FAILED ? nullptr : static_cast<char*>(m);
        ok_ = base_ && ::mprotect(base_ + page_, page_, PROT_NONE) == 0;
#endif
        // When allocation or protection fails, ok_ stays false and bytes() is an empty view.
        if (ok_) {
            start_ = base_ + page_ - readable.size();
            std::copy(readable.begin(), readable.end(), start_);
            size_ = readable.size() + unreadable;
        }
    }
    // Releases both pages together; copying is deleted because the object owns the mapping.
    ~UnreadableTail() {
#ifdef _WIN32
        if (base_) VirtualFree(base_, 0, MEM_RELEASE);
#else
        if (base_) ::munmap(base_, 2 * page_);
#endif
    }
    UnreadableTail(const UnreadableTail&) = delete;
    UnreadableTail& operator=(const UnreadableTail&) = delete;
    bool ok() const { return ok_; }
    std::string_view bytes() const { return {start_, size_}; }

private:
    size_t page_ = 0;
    char* base_ = nullptr;
    char* start_ = nullptr;
    size_t size_ = 0;
    bool ok_ = false;
};

TEST(WidePaths, FailedAppendIsCutBackToItsOldSize) {
    WideVault v;
    ASSERT_TRUE(append_record(v.save, DATE, record_at("09:05", "第一条")).ok());
    const std::string before = read_file(v.note);

    UnreadableTail torn("- 09:06 写了一半", 100);
    ASSERT_TRUE(torn.ok());
    // NoteWriteLock is held only around the direct append_to_file call and released before
    // append_record below, which is called without it.
    const Result<void> r = [&] {
        NoteWriteLock lock(v.note);
        return append_to_file(v.note, torn.bytes());
    }();
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message(), "failed to append to note file " + path_text(v.note));
    // The refused write is cut back, so the note keeps its old size and bytes.
    EXPECT_EQ(read_file(v.note), before);

    ASSERT_TRUE(append_record(v.save, DATE, record_at("09:07", "下一条")).ok());
    // The next record starts right after the old end, with no partial line before it.
    EXPECT_EQ(read_file(v.note), before + "- 09:07 下一条\n");
    EXPECT_TRUE(v.note_stored());
}

}  // namespace
}  // namespace fennick
