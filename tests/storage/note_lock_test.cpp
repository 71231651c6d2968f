/*
 * Tests the per-note write lock: note_lock_file_path places a lock file for each note in
 * XDG_RUNTIME_DIR, or in the system temp folder when that variable is empty, and two spellings of
 * one note share it. NoteWriteLock is checked as a scoped, per-note lock within a thread, and
 * across two forked processes that append to and rewrite one note without losing a line.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "common/text.hpp"
#include "storage/note_files.hpp"
#include "test_support.hpp"

namespace fennick {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;

// Points XDG_RUNTIME_DIR at a fresh folder for one test and puts the old value back, or unsets the
// variable when there was none; had tells unset apart from set to empty.
struct RuntimeDir {
    TempDir dir;
    std::string old;
    bool had = false;
    RuntimeDir() {
        if (const char* v = std::getenv("XDG_RUNTIME_DIR")) {
            old = v;
            had = true;
        }
        fennick::testing::set_env("XDG_RUNTIME_DIR", dir.path.string());
    }
    ~RuntimeDir() {
        if (had)
            fennick::testing::set_env("XDG_RUNTIME_DIR", old.c_str());
        else
            fennick::testing::unset_env("XDG_RUNTIME_DIR");
    }
};

TEST(NoteLock, LockFileLivesOutsideTheNotesFolder) {
    FENNICK_SKIP_ON_WINDOWS("XDG_RUNTIME_DIR is the POSIX lock folder");
#ifndef _WIN32
    RuntimeDir runtime;
    TempDir notes;
    const auto lock = note_lock_file_path(notes / "2025-03-01.md");
    EXPECT_EQ(lock.parent_path(), runtime.dir.path);
    // The same note named another way shares the lock file; another note does not.
    EXPECT_EQ(note_lock_file_path(notes.path / "." / "2025-03-01.md"), lock);
    EXPECT_NE(note_lock_file_path(notes / "2025-03-02.md"), lock);

    // After an append the vault holds only the note, while the lock file now exists in the runtime
    // folder.
    ASSERT_TRUE(
        append_record(notes.path.string(), "2025-03-01", NoteRecord{"09:05", "x", {}, {}, SourceType::text}).ok());
    size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(notes.path)) ++entries;
    EXPECT_EQ(entries, 1u);  // the vault gets no extra file
    EXPECT_TRUE(fs::exists(lock));
#endif
}

TEST(NoteLock, FallsBackToTempFolderWithoutRuntimeDir) {
    FENNICK_SKIP_ON_WINDOWS("XDG_RUNTIME_DIR is the POSIX lock folder");
#ifndef _WIN32
    RuntimeDir runtime;
    // An empty value counts as no runtime folder.
    fennick::testing::set_env("XDG_RUNTIME_DIR", "");
    TempDir notes;
    EXPECT_EQ(note_lock_file_path(notes / "n.md").parent_path(), fs::temp_directory_path());
#endif
}

TEST(NoteLock, HeldByThisThreadOnlyForItsNote) {
    TempDir notes;
    // held_by_this_thread is true only inside the lock's scope and only for the note it was taken
    // on.
    EXPECT_FALSE(NoteWriteLock::held_by_this_thread(notes / "a.md"));
    {
        NoteWriteLock lock(notes / "a.md");
        EXPECT_TRUE(NoteWriteLock::held_by_this_thread(notes / "a.md"));
        EXPECT_FALSE(NoteWriteLock::held_by_this_thread(notes / "b.md"));
    }
    EXPECT_FALSE(NoteWriteLock::held_by_this_thread(notes / "a.md"));
}

// Two processes append to and rewrite one note; without a lock between them a rewrite would
// drop the other's appends made between its read and its rename.
TEST(NoteLock, TwoProcessesAppendAndRewriteTheSameNote) {
    FENNICK_SKIP_ON_WINDOWS("fork() is POSIX only");
#ifndef _WIN32
    RuntimeDir runtime;
    TempDir notes;
    const std::string save = notes.path.string();
    const std::string date = "2025-03-01";
    // Each process makes 300 appends and 30 whole-note rewrites, one every tenth append.
    constexpr int kPerProcess = 300;

    // Returns 0, or 1, 2 or 3 for the step that failed, which the parent reads as the exit status.
    const auto work = [&](int who) -> int {
        for (int i = 0; i < kPerProcess; ++i) {
            NoteRecord r{"09:05", "p" + std::to_string(who) + "-" + std::to_string(i), {}, {}, SourceType::text};
            if (!append_record(save, date, r).ok()) return 1;
            if (i % 10 == 0) {
                const auto path = note_path(save, date);
                // The text written back is what was read, so any lost line can only be an append
                // from the other process slipping between read and rename.
                NoteWriteLock lock(path);
                auto text = read_utf8_file(path);
                if (!text.ok()) return 2;
                usleep(200);  // widen the window between read and rewrite
                if (!rewrite_note(path, *text).ok()) return 3;
            }
        }
        return 0;
    };

    pid_t children[2];
    for (int who = 0; who < 2; ++who) {
        children[who] = ::fork();
        ASSERT_GE(children[who], 0);
        // The child leaves with _exit, skipping atexit handlers and the test framework's shutdown,
        // so only the parent reports.
        if (children[who] == 0) ::_exit(work(who));
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }

    const std::string note = read_file(notes / (date + ".md"));
    std::map<std::string, int> seen;
    for (std::string_view line : text::split_lines(note)) seen[std::string(line)]++;
    // 600 distinct lines, each seen once: nothing lost and nothing doubled.
    EXPECT_EQ(seen.size(), 2u * kPerProcess);
    for (int who = 0; who < 2; ++who) {
        for (int i = 0; i < kPerProcess; ++i) {
            EXPECT_EQ(seen["- 09:05 p" + std::to_string(who) + "-" + std::to_string(i)], 1) << who << " " << i;
        }
    }
#endif
}

}  // namespace
}  // namespace fennick
