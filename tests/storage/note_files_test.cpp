/*
 * Checks how a day's note is written: append_record creates missing folders and adds one "- HH:MM
 * text" line, append_record_with_marker also adds a marker line, and insert_ai_output swaps a
 * matching marker line for a "处理方式" block or, failing to find one, adds the block at the end.
 * read_utf8_file and rewrite_note are tested directly; rewrite_note writes a temporary file and
 * renames it over the note, and the tests run it under NOTE_FILE_LOCK or NoteWriteLock. The
 * failure tests check each error message and that the old note bytes survive.
 */
#include <gtest/gtest.h>

#include <csignal>

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "common/text.hpp"
#include "note_format/pending_marker.hpp"
#include "note_records.hpp"
#include "storage/note_files.hpp"
#include "symlinks/symlinks.hpp"
#include "test_support.hpp"

namespace fennick {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::record_at;
using testing::TempDir;
using testing::write_file;

// Marker id shared by the tests; MarkerAndReplacement adds a second one to show that each answer
// finds only its own marker.
const std::string ID = "0b7e6c1a-2f5d-4c3e-9a8b-1d2e3f4a5b6c";

// Counts direct entries only; maybe_unused because every caller sits in a POSIX-only block.
[[maybe_unused]] size_t count_files(const fs::path& dir) {
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++n;
    return n;
}

TEST(NoteFiles, AppendCreatesFoldersAndNote) {
    TempDir tmp;
    const std::string save = (tmp.path / "a" / "b").string();
    // Neither a nor b exists yet; the first append makes both and returns save/2025-03-01.md.
    auto path = append_record(save, "2025-03-01", record_at("09:05", "买牛奶"));
    ASSERT_TRUE(path.ok()) << path.error().full();
    EXPECT_EQ(*path, fs::path(save) / "2025-03-01.md");
    EXPECT_EQ(read_file(*path), "- 09:05 买牛奶\n");
    ASSERT_TRUE(append_record(save, "2025-03-01", record_at("09:06", "第二条")).ok());
    EXPECT_EQ(read_file(*path), "- 09:05 买牛奶\n- 09:06 第二条\n");
}

TEST(NoteFiles, AppendGluesOntoNoteWithoutFinalLineBreak) {
    TempDir tmp;
    // A note not ending in a line break gets none added: the new record is joined to the last
    // line.
    write_file(tmp / "2025-03-01.md", "hand edit");
    ASSERT_TRUE(append_record(tmp.path.string(), "2025-03-01", record_at("09:05", "x")).ok());
    EXPECT_EQ(read_file(tmp / "2025-03-01.md"), "hand edit- 09:05 x\n");
}

TEST(NoteFiles, FileInTheWayOfTheFolder) {
    TempDir tmp;
    // A plain file sits where the save folder should be; both writers fail at folder creation and
    // leave the file alone.
    write_file(tmp / "notes", "a file");
    const std::string save = (tmp.path / "notes").string();
    auto r = append_record(save, "2025-03-01", record_at("09:05", "x"));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message(), "failed to create storage directory " + save);
    EXPECT_EQ(read_file(tmp / "notes"), "a file");
    auto ins = insert_ai_output(save, "2025-03-01", ID, "h", "a");
    ASSERT_FALSE(ins.ok());
    EXPECT_EQ(ins.error().message(), "failed to create storage directory " + save);
}

TEST(NoteFiles, OpenFailureNamesTheNote) {
    TempDir tmp;
    fs::create_directories(tmp / "2025-03-01.md");  // a folder where the note should be
    auto r = append_record(tmp.path.string(), "2025-03-01", record_at("09:05", "x"));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message(), "failed to open note file for append " + (tmp / "2025-03-01.md").string());
    // Two links in the error chain: the message naming the note and one more beneath it.
    EXPECT_EQ(r.error().chain.size(), 2u);
}

TEST(NoteFiles, MarkerAndReplacement) {
    TempDir tmp;
    const std::string save = tmp.path.string();
    const std::string other = "11111111-2222-4333-8444-555555555555";
    ASSERT_TRUE(append_record_with_marker(save, "2025-03-01", record_at("09:05", "第一"), ID).ok());
    ASSERT_TRUE(append_record_with_marker(save, "2025-03-01", record_at("09:06", "第二"), other).ok());
    ASSERT_TRUE(append_record(save, "2025-03-01", record_at("09:07", "第三")).ok());
    const fs::path note = tmp / "2025-03-01.md";
    // Each marker is a line of its own, two spaces and then the HTML comment carrying the id,
    // right after the record it belongs to.
    EXPECT_EQ(read_file(note), "- 09:05 第一\n  <!-- fennick-processor:" + ID +
                                   " -->\n- 09:06 第二\n  <!-- fennick-processor:" + other + " -->\n- 09:07 第三\n");

    // Answers arrive out of order; each replaces only its own marker.
    ASSERT_TRUE(insert_ai_output(save, "2025-03-01", other, "思想  卡片", "| a |\r\n| b |").ok());
    // Traced results: the heading "思想  卡片" comes out with one space, CRLF in the answer becomes
    // LF, the blank heading " \t" falls back to "AI 整理", and the answer's own trailing newline is
    // not doubled.
    ASSERT_TRUE(insert_ai_output(save, "2025-03-01", ID, " \t", "one\n").ok());
    EXPECT_EQ(read_file(note),
              "- 09:05 第一\n**处理方式：AI 整理**\n\none\n- 09:06 第二\n**处理方式：思想 卡片**\n\n| a |\n| b |\n"
              "- 09:07 第三\n");
}

TEST(NoteFiles, MissingMarkerAppendsBlock) {
    TempDir tmp;
    const std::string save = tmp.path.string();
    // An editor put a CR before the marker's line break: it is not found.
    write_file(tmp / "2025-03-01.md", "- 09:05 x\n  <!-- fennick-processor:" + ID + " -->\r\n");
    // With no marker matched, the block is added at the end; an empty answer leaves just the
    // heading and a blank line.
    ASSERT_TRUE(insert_ai_output(save, "2025-03-01", ID, "h", "").ok());
    EXPECT_EQ(read_file(tmp / "2025-03-01.md"),
              "- 09:05 x\n  <!-- fennick-processor:" + ID + " -->\r\n**处理方式：h**\n\n");
}

TEST(NoteFiles, MarkerTextInsideARecordIsNotAMarker) {
    TempDir tmp;
    const std::string save = tmp.path.string();
    // Marker text on the record's own line, not on a line of its own, is not matched, so the block
    // goes to the end.
    const std::string quoted = "- 09:05 x  <!-- fennick-processor:" + ID + " -->\n";
    write_file(tmp / "2025-03-01.md", quoted);
    ASSERT_TRUE(insert_ai_output(save, "2025-03-01", ID, "h", "a").ok());
    EXPECT_EQ(read_file(tmp / "2025-03-01.md"), quoted + "**处理方式：h**\n\na\n");
}

TEST(NoteFiles, InsertionReadFailures) {
    TempDir tmp;
    const std::string save = tmp.path.string();
    // No note at all: the insert fails on reading and does not create the file.
    auto missing = insert_ai_output(save, "2025-03-01", ID, "h", "a");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().message(), "failed to read note file " + (tmp / "2025-03-01.md").string());
    EXPECT_FALSE(fs::exists(tmp / "2025-03-01.md"));  // not recreated

    // The record holds bytes that are not UTF-8; the note is refused as unreadable even though its
    // marker line is well formed, and it is left byte for byte.
    const std::string bad = "- 09:05 \xff\xfe\n" + processor_marker_line(ID);
    write_file(tmp / "2025-03-02.md", bad);
    auto invalid = insert_ai_output(save, "2025-03-02", ID, "h", "a");
    ASSERT_FALSE(invalid.ok());
    EXPECT_EQ(invalid.error().message(), "failed to read note file " + (tmp / "2025-03-02.md").string());
    EXPECT_EQ(read_file(tmp / "2025-03-02.md"), bad);
    // Appends to such a note still work.
    ASSERT_TRUE(append_record(save, "2025-03-02", record_at("09:05", "y")).ok());
    EXPECT_EQ(read_file(tmp / "2025-03-02.md"), bad + "- 09:05 y\n");
}

TEST(ReadUtf8File, AgreesWithTheSharedDecoder) {
    TempDir tmp;
    // Each case is judged only against text::is_valid_utf8, so the test holds whichever way the
    // shared decoder rules; on success the bytes must come back unchanged.
    const std::string cases[] = {
        "plain ascii text",
        "中文字符串，全角：标点",
        "\xe0\xa0\x80",
        "\xe0\x80\x80",
        "\xed\x9f\xbf",
        "\xed\xa0\x80",
        "\xef\xbf\xbf",
        "\xf0\x90\x80\x80",
        "\xf0\x80\x80\x80",
        "\xf4\x8f\xbf\xbf",
        "\xf4\x90\x80\x80",
        "\xc0\x80",
        "\xc2\x80",
        "abc\xe4\xb8",
        "\xe4\xb8\x41",
        "\xff",
        "12345678\xe4\xb8\xad",
        std::string(64, 'a') + "\x80",
    };
    for (const std::string& c : cases) {
        write_file(tmp / "n.md", c);
        const auto r = read_utf8_file(tmp / "n.md");
        EXPECT_EQ(r.ok(), text::is_valid_utf8(c)) << ::testing::PrintToString(c);
        if (r.ok()) {
            EXPECT_EQ(*r, c);
        }
    }
}

TEST(RewriteNote, ReplacesAtomicallyKeepingPermissions) {
    FENNICK_SKIP_ON_WINDOWS("POSIX permission bits and inode numbers");
#ifndef _WIN32
    TempDir tmp;
    const fs::path note = tmp / "2025-03-01.md";
    write_file(note, "old content that is long\n");
    ::chmod(note.c_str(), 0640);
    // Mode 0640 is set before the rewrite so the check below shows that the replacement file
    // carries it.
    struct stat before {};
    ::stat(note.c_str(), &before);
    {
        std::lock_guard<std::mutex> guard(NOTE_FILE_LOCK);  // how the daily summary calls it
        ASSERT_TRUE(rewrite_note(note, "new\n").ok());
    }
    EXPECT_EQ(read_file(note), "new\n");
    struct stat after {};
    ::stat(note.c_str(), &after);
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_NE(after.st_ino, before.st_ino);  // a new file renamed over the old one
    // One entry left: the temporary was renamed, not left beside the note.
    EXPECT_EQ(count_files(tmp.path), 1u);
#endif
}

// A writer killed before its rename leaves its temporary file; the next write of that note clears it,
// and nothing else in the folder.
TEST(RewriteNote, ClearsTemporariesOfKilledWriters) {
    // Only names of the note's own temporary form are cleared: another note's temporary and a
    // longer suffix after .tmp- both stay.
    TempDir tmp;
    const fs::path note = tmp / "2025-03-01.md";
    write_file(note, "old\n");
    write_file(tmp / ".2025-03-01.md.tmp-Ab12Cd", "half a note");
    write_file(tmp / ".2025-03-02.md.tmp-Ab12Cd", "another note's");
    write_file(tmp / ".2025-03-01.md.tmp-user-file", "not ours");
    {
        std::lock_guard<std::mutex> guard(NOTE_FILE_LOCK);
        ASSERT_TRUE(rewrite_note(note, "new\n").ok());
    }
    EXPECT_EQ(read_file(note), "new\n");
    EXPECT_FALSE(fs::exists(tmp / ".2025-03-01.md.tmp-Ab12Cd"));
    EXPECT_TRUE(fs::exists(tmp / ".2025-03-02.md.tmp-Ab12Cd"));
    EXPECT_TRUE(fs::exists(tmp / ".2025-03-01.md.tmp-user-file"));
}

TEST(RewriteNote, ThroughALinkRewritesTheTarget) {
    TempDir tmp;
    write_file(tmp / "real" / "n.md", "old\n");
    FENNICK_SYMLINK_OR_SKIP(tmp / "real" / "n.md", tmp / "link.md");
    NoteWriteLock lock(tmp / "link.md");
    // The rewrite lands on real/n.md, and link.md stays a link instead of being replaced by a
    // regular file.
    ASSERT_TRUE(rewrite_note(tmp / "link.md", "new\n").ok());
    EXPECT_TRUE(testing::is_symlink(tmp / "link.md"));
    EXPECT_EQ(read_file(tmp / "real" / "n.md"), "new\n");
}

TEST(RewriteNote, FailureLeavesOldNoteAndNoTemporary) {
    FENNICK_SKIP_ON_WINDOWS("POSIX folder permissions");
#ifndef _WIN32
    // As root the temporary could still be made, so the failure would not happen.
    if (::geteuid() == 0) GTEST_SKIP() << "root ignores folder permissions";
    TempDir tmp;
    const fs::path dir = tmp / "notes";
    const fs::path note = dir / "2025-03-01.md";
    write_file(note, "old\n");
    ::chmod(dir.c_str(), 0500);  // no new file can be made in the folder
    // The result is kept and the permissions are restored before any ASSERT, since a failed ASSERT
    // returns at once and TempDir could not then delete inside a read-only folder.
    auto r = rewrite_note(note, "new\n");
    ::chmod(dir.c_str(), 0700);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message(), "failed to update note file " + note.string());
    EXPECT_EQ(read_file(note), "old\n");
    // Still only the note: the failed rewrite leaves nothing beside it.
    EXPECT_EQ(count_files(dir), 1u);
#endif
}

TEST(RewriteNote, FailedWriteRemovesTemporary) {
    FENNICK_SKIP_ON_WINDOWS("the file-size limit (RLIMIT_FSIZE) is POSIX only");
#ifndef _WIN32
    TempDir tmp;
    const fs::path note = tmp / "2025-03-01.md";
    write_file(note, "old\n");
    // A file-size limit makes the temporary's write fail part way.
    std::signal(SIGXFSZ, SIG_IGN);
    // SIGXFSZ is ignored above so that an oversized write returns an error instead of ending the
    // process; the 10-byte limit then lets the 100-byte temporary be written only in part.
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    rlimit low = old;
    low.rlim_cur = 10;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &low), 0);
    auto r = rewrite_note(note, std::string(100, 'x'));
    ::setrlimit(RLIMIT_FSIZE, &old);
    // The old limit is put back before any ASSERT can return early.
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(read_file(note), "old\n");
    EXPECT_EQ(count_files(tmp.path), 1u);
#endif
}

TEST(AppendToFile, FailedWriteIsCutBack) {
    FENNICK_SKIP_ON_WINDOWS("the file-size limit (RLIMIT_FSIZE) is POSIX only");
#ifndef _WIN32
    TempDir tmp;
    const std::string save = tmp.path.string();
    const fs::path note = tmp / "2025-03-01.md";
    // The first record, "- 09:05 first\n", is 14 bytes, so the limit below is 19 and the long
    // record can write at most 5 bytes.
    ASSERT_TRUE(append_record(save, "2025-03-01", record_at("09:05", "first")).ok());
    const std::string before = read_file(note);
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    rlimit low = old;
    low.rlim_cur = before.size() + 5;  // room for only part of the next record
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &low), 0);
    auto r = append_record(save, "2025-03-01", record_at("09:05", std::string(200, 'y')));
    ::setrlimit(RLIMIT_FSIZE, &old);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message(), "failed to append to note file " + note.string());
    // The bytes that did get written were cut off again, so the note is exactly as before.
    EXPECT_EQ(read_file(note), before);
    ASSERT_TRUE(append_record(save, "2025-03-01", record_at("09:05", "next")).ok());
    EXPECT_EQ(read_file(note), before + "- 09:05 next\n");
#endif
}

TEST(NoteFiles, EmptySaveDirMeansTheWorkingFolder) {
    TempDir tmp;
    // The working folder is swapped in and restored before the ASSERTs, so an early return cannot
    // leave later tests running in tmp.
    const fs::path old = fs::current_path();
    fs::current_path(tmp.path);
    auto r = append_record_with_marker("", "2025-03-01", record_at("09:05", "x"), ID);
    auto ins = insert_ai_output("", "2025-03-01", ID, "h", "a");
    fs::current_path(old);
    ASSERT_TRUE(r.ok()) << r.error().full();
    ASSERT_TRUE(ins.ok()) << ins.error().full();
    // An empty save folder gives a bare relative note name, resolved against the working folder.
    EXPECT_EQ(*r, fs::path("2025-03-01.md"));
    EXPECT_EQ(read_file(tmp / "2025-03-01.md"), "- 09:05 x\n**处理方式：h**\n\na\n");
}

TEST(NoteFiles, NotePathJoinsDate) {
    EXPECT_EQ(note_path("/x/notes", "2025-03-01"), fs::path("/x/notes/2025-03-01.md"));
    EXPECT_EQ(note_path("", "2025-03-01"), fs::path("2025-03-01.md"));
}

}  // namespace
}  // namespace fennick
