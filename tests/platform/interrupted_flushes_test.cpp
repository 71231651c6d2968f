// A signal that interrupts a flush is no failure of the disk: every flush of the file steps is
// asked again, and the write it belongs to succeeds. The test build wraps fsync and fdatasync at
// link time (-Wl,--wrap) so that the next calls can be made to report EINTR.
#include <gtest/gtest.h>

#include <cerrno>

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>

#include "note_records.hpp"
#include "platform/file_io.hpp"
#include "storage/note_files.hpp"
#include "test_support.hpp"

namespace {

// Counts of fsync and fdatasync calls still to fail with EINTR; a case sets one to 1 and the
// wrappers count it down.
std::atomic<int> fsyncs_to_interrupt{0};
std::atomic<int> fdatasyncs_to_interrupt{0};

// Takes one pending interruption, if there is one. The compare-exchange lowers the count by
// exactly one even when two threads flush at once, and a failed exchange reloads n, so the loop
// ends once the count is 0. Returns -1 with errno EINTR when it took one, else 0.
int interrupted(std::atomic<int>& pending) {
    for (int n = pending.load(); n > 0;) {
        if (pending.compare_exchange_weak(n, n - 1)) {
            errno = EINTR;
            return -1;
        }
    }
    return 0;
}

}  // namespace

extern "C" {
int __real_fsync(int fd);
int __real_fdatasync(int fd);
// With -Wl,--wrap, calls to fsync and fdatasync in the linked code land here, and the __real_
// names are the C library's own; an interrupted call never reaches the disk, so only a repeated
// call flushes.
int __wrap_fsync(int fd) { return interrupted(fsyncs_to_interrupt) ? -1 : __real_fsync(fd); }
int __wrap_fdatasync(int fd) { return interrupted(fdatasyncs_to_interrupt) ? -1 : __real_fdatasync(fd); }
}

namespace fennick {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::record_of;
using testing::TempDir;
using testing::write_file;

constexpr const char* DATE = "2025-03-01";
constexpr const char* ID = "6f1c2d3e-4a5b-4c6d-8e7f-001122334455";

// One write path under test: which counter to set, the write to run on the save folder, and the
// whole text the day's note must hold afterwards, starting from the note the test writes first.
struct Interruption {
    const char* name;
    std::atomic<int>* calls;  // which flush is interrupted, once
    std::function<Result<void>(const fs::path& save)> write;
    std::string note;  // what the note then holds
};
// Lets gtest print a case by its name alone, since the std::function and the atomic pointer have
// no printable form.
void PrintTo(const Interruption& c, std::ostream* os) { *os << c.name; }

// The day's note is the file named after DATE in the save folder, e.g. notes/2025-03-01.md.
fs::path note_in(const fs::path& save) { return save / (std::string(DATE) + ".md"); }

const Interruption interruptions[] = {
    {"whole_file_replacement", &fsyncs_to_interrupt,
     [](const fs::path& save) { return file_io::replace_file_atomically(note_in(save), "- 09:30 new\n"); },
     "- 09:30 new\n"},
    {"ai_insertion", &fsyncs_to_interrupt,
     [](const fs::path& save) -> Result<void> {
         FENNICK_TRY(insert_ai_output(save.string(), DATE, ID, "h", "answer"));
         return {};
     },
     "- 09:30 first\n**处理方式：h**\n\nanswer\n"},
    {"summary_rewrite", &fsyncs_to_interrupt,
     [](const fs::path& save) { return rewrite_note(note_in(save), "## 今日总览\n\n- 09:30 first\n"); },
     "## 今日总览\n\n- 09:30 first\n"},
    {"append", &fdatasyncs_to_interrupt,
     [](const fs::path& save) -> Result<void> {
         FENNICK_TRY(append_record(save.string(), DATE, record_of("second")));
         return {};
     },
     "- 09:30 first\n  <!-- fennick-processor:6f1c2d3e-4a5b-4c6d-8e7f-001122334455 -->\n- 09:30 second\n"},
    {"new_folder", &fsyncs_to_interrupt, [](const fs::path& save) { return file_io::create_folders(save / "a" / "b"); },
     "- 09:30 first\n  <!-- fennick-processor:6f1c2d3e-4a5b-4c6d-8e7f-001122334455 -->\n"},
};

// TearDown puts both counters back to 0, so an interruption a write never took cannot make the
// next case's flushes fail.
class InterruptedFlush : public ::testing::TestWithParam<Interruption> {
protected:
    TempDir dir;
    void TearDown() override {
        fsyncs_to_interrupt = 0;
        fdatasyncs_to_interrupt = 0;
    }
};

TEST_P(InterruptedFlush, IsAskedAgainAndTheWriteSucceeds) {
    const fs::path save = dir / "notes";
    ASSERT_TRUE(append_record_with_marker(save.string(), DATE, record_of("first"), ID));

    *GetParam().calls = 1;
    auto written = GetParam().write(save);
    ASSERT_TRUE(written) << written.error().full();
    // A count still at 1 means the write never called that flush, and the case would prove
    // nothing.
    EXPECT_EQ(GetParam().calls->load(), 0) << "the flush was never interrupted";
    EXPECT_EQ(read_file(note_in(save)), GetParam().note);
    // No file with ".tmp-" in its name may remain in the save folder after the write succeeded.
    for (const auto& entry : fs::directory_iterator(save)) {
        EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
    }
}

// Test names come from each case's name, e.g.
// Steps/InterruptedFlush.IsAskedAgainAndTheWriteSucceeds/append.
INSTANTIATE_TEST_SUITE_P(Steps, InterruptedFlush, ::testing::ValuesIn(interruptions),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace fennick
