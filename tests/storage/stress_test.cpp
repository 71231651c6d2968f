/*
 * Stress-tests one note under concurrent writers: eight threads append 500 marked records each and
 * pass each (thread, index) pair through a mutex-guarded queue to four threads that call
 * insert_ai_output for it. Afterwards every marker must be gone, each record must be followed by
 * its own answer exactly once, and parse_today_records must find all 4000 records with distinct
 * tag and body.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <set>
#include <thread>

#include "storage/note_files.hpp"
#include "test_support.hpp"
#include "today_inbox/inbox_parser.hpp"

namespace fennick {
namespace {

using testing::read_file;
using testing::TempDir;

std::string capture_text(int t, int i) { return "capture t" + std::to_string(t) + " n" + std::to_string(i); }
// Pads thread and index to six digits each in the last group, so 3 and 417 give …-000003000417;
// ids stay distinct while both are under a million.
std::string capture_id(int t, int i) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "00000000-0000-4000-8000-%06d%06d", t, i);
    return buf;
}
std::string answer(int t, int i) { return "| 答 | " + std::to_string(t) + "-" + std::to_string(i) + " |"; }

// 8 threads capture 500 records each with a pending marker while 4 threads answer them.
TEST(NoteStress, ConcurrentCapturesAndInsertions) {
    // Each insertion flushes a whole-note rewrite to disk; on a RAM-backed folder the test
    // measures the locking, not the disk.
    std::error_code ec;
    const char* old_tmpdir = std::getenv("TMPDIR");
    // Copied before set_env, since a pointer from getenv need not stay valid once the environment
    // changes.
    const std::string saved_tmpdir = old_tmpdir ? old_tmpdir : "";
    // /dev/shm is used only while TempDir is created, then TMPDIR is restored, so nothing else in
    // the process sees the change.
    if (std::filesystem::is_directory("/dev/shm", ec)) fennick::testing::set_env("TMPDIR", "/dev/shm");
    TempDir tmp;
    if (old_tmpdir)
        fennick::testing::set_env("TMPDIR", saved_tmpdir.c_str());
    else
        fennick::testing::unset_env("TMPDIR");
    const std::string save = tmp.path.string();
    const std::string date = "2025-03-01";
    constexpr int kThreads = 8, kCaptures = 500, kInserters = 4;

    // m guards pending and writers_left; failures is atomic because all twelve threads add to it.
    std::mutex m;
    std::condition_variable cv;
    std::deque<std::pair<int, int>> pending;
    int writers_left = kThreads;
    std::atomic<int> failures{0};

    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kCaptures; ++i) {
                NoteRecord r{"10:00", capture_text(t, i), {"tag" + std::to_string(t)}, {}, SourceType::text};
                if (!append_record_with_marker(save, date, r, capture_id(t, i)).ok()) failures++;
                {
                    // The pair is queued only after its append returns, so the marker is already
                    // in the note when an inserter looks for it.
                    std::lock_guard<std::mutex> g(m);
                    pending.emplace_back(t, i);
                }
                cv.notify_one();
            }
            std::lock_guard<std::mutex> g(m);
            // The last writer wakes every inserter, so those waiting on an empty queue can see the
            // end and return.
            if (--writers_left == 0) cv.notify_all();
        });
    }
    for (int k = 0; k < kInserters; ++k) {
        threads.emplace_back([&] {
            for (;;) {
                std::unique_lock<std::mutex> g(m);
                cv.wait(g, [&] { return !pending.empty() || writers_left == 0; });
                // The wait ends with an empty queue only once all writers are done, so this return
                // never drops pending work.
                if (pending.empty()) return;
                auto [t, i] = pending.front();
                pending.pop_front();
                // The lock is dropped before the insert, so insertions overlap each other and the
                // writers' queueing.
                g.unlock();
                if (!insert_ai_output(save, date, capture_id(t, i), "整理", answer(t, i)).ok()) failures++;
            }
        });
    }
    for (auto& th : threads) th.join();
    ASSERT_EQ(failures.load(), 0);

    const std::string note = read_file(tmp / (date + ".md"));
    EXPECT_EQ(note.find("fennick-processor"), std::string::npos);  // every marker replaced
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kCaptures; ++i) {
            // The record, directly followed by its own block.
            const std::string whole = "- 10:00 #tag" + std::to_string(t) + " " + capture_text(t, i) +
                                      "\n**处理方式：整理**\n\n" + answer(t, i) + "\n";
            // Searching again from just past the match shows that the record and its block appear
            // only once.
            const size_t at = note.find(whole);
            ASSERT_NE(at, std::string::npos) << t << " " << i;
            EXPECT_EQ(note.find(whole, at + 1), std::string::npos);
        }
    }

    const auto records = parse_today_records(note);
    ASSERT_EQ(records.size(), size_t{kThreads * kCaptures});
    std::set<std::string> bodies;
    for (const auto& r : records) {
        EXPECT_EQ(r.time, "10:00");
        ASSERT_EQ(r.tags.size(), 1u);
        bodies.insert(r.tags[0] + "|" + r.body);
    }
    EXPECT_EQ(bodies.size(), size_t{kThreads * kCaptures});
    EXPECT_TRUE(bodies.count("tag3|" + capture_text(3, 417)));
}

}  // namespace
}  // namespace fennick
