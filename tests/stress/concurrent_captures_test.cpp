// Eight threads capture into one note while AI answers replace markers and daily summaries
// rewrite the note: nothing may be lost, doubled, torn or put under the wrong record.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "daily_summary/daily_summary.hpp"
#include "note_format/ai_block.hpp"
#include "note_format/record.hpp"
#include "storage/note_files.hpp"
#include "test_support.hpp"
#include "today_inbox/inbox_parser.hpp"

namespace fennick {
namespace {

// Eight producers of 1000 captures each give 8000 records; with every tenth carrying a marker that
// makes 800 AI insertions, the figures printed at the end.
constexpr int THREADS = 8;
constexpr int CAPTURES_PER_THREAD = 1000;
constexpr int EVERY_NTH_HAS_AI = 10;
constexpr const char* DATE = "2026-01-02";

// The four-digit padding and the " done" suffix keep any content from holding another: thread 3,
// capture 7 gives "capture-3-0007 done", which neither "capture-3-0070 done" nor any other capture
// contains, so count() can find each exactly once.
std::string content_of(int thread, int i) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "capture-%d-%04d done", thread, i);
    return buf;
}

// The last twelve digits are four of thread and eight of index: thread 3, capture 20 gives a tail
// of 000300000020, so each (thread, capture) pair has its own id.
std::string record_id_of(int thread, int i) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "00000000-0000-4000-8000-%04d%08d", thread, i);
    return buf;
}

// The id is part of the answer, so a block put under another record's marker would not match the
// block the checker expects for this record.
std::string answer_of(const std::string& id) { return "| answer | " + id + " |\n|---|---|\n"; }

// Counts non-overlapping matches by resuming each search just past the previous match.
size_t count(const std::string& hay, const std::string& needle) {
    size_t n = 0;
    for (size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + needle.size())) ++n;
    return n;
}

// Deterministic, so the checker can rebuild the exact record text; the time depends on the thread
// only (09:10 to 09:17), and the tag names the thread too.
NoteRecord record_of(int thread, int i) {
    NoteRecord r;
    r.time = "09:" + std::to_string(10 + thread);
    r.content = content_of(thread, i);
    r.tags = {"t" + std::to_string(thread)};
    return r;
}

TEST(ConcurrentCaptures, EveryRecordOnceEveryMarkerReplacedByItsOwnBlock) {
    testing::TempDir dir;
    const std::string save_dir = dir.path.string();
    // Bounds only the summary thread's loop, not the captures.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(200);

    std::mutex queue_mutex;
    std::condition_variable queue_cv;
    std::deque<std::string> pending_ids;
    // Counted down as each producer finishes; the thread that brings it to zero wakes every
    // consumer so they can drain the queue and return.
    std::atomic<int> producers_left{THREADS};
    std::atomic<int> append_failures{0}, insert_failures{0}, summaries_written{0};

    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < CAPTURES_PER_THREAD; ++i) {
                const NoteRecord r = record_of(t, i);
                const bool ai = i % EVERY_NTH_HAS_AI == 0;
                // Captures 0, 10, ..., 990 of each thread are written with a processor marker
                // under their own id; the rest are plain records.
                auto written = ai ? append_record_with_marker(save_dir, DATE, r, record_id_of(t, i))
                                  : append_record(save_dir, DATE, r);
                // A failed write is counted and its id never queued, so no consumer looks for a
                // marker that was never written.
                if (!written) {
                    ++append_failures;
                    continue;
                }
                // The id is queued only after its marked record is written, so insert_ai_output
                // always has a marker to find.
                if (ai) {
                    std::lock_guard lock(queue_mutex);
                    pending_ids.push_back(record_id_of(t, i));
                    queue_cv.notify_one();
                }
            }
            // notify_all so both consumers see the count reach zero; a consumer asleep on an empty
            // queue would otherwise never wake.
            if (--producers_left == 0) queue_cv.notify_all();
        });
    }
    // Two AI "tasks" answering in whatever order the queue gives.
    for (int a = 0; a < 2; ++a) {
        threads.emplace_back([&] {
            for (;;) {
                std::string id;
                {
                    std::unique_lock lock(queue_mutex);
                    // The predicate is checked under the lock, so a notify sent before this wait
                    // began is not lost.
                    queue_cv.wait(lock, [&] { return !pending_ids.empty() || producers_left == 0; });
                    // Returns only when the queue is empty and no producer is left, so every
                    // queued id is answered first.
                    if (pending_ids.empty()) return;
                    id = pending_ids.front();
                    pending_ids.pop_front();
                }
                // Inserted outside the lock, so both consumers write the note at the same time as
                // the producers and the summary thread.
                if (!insert_ai_output(save_dir, DATE, id, "卡片", answer_of(id))) ++insert_failures;
            }
        });
    }
    // Daily summaries of the same note, on and off while the captures run.
    threads.emplace_back([&] {
        int n = 0;
        // Stops once the producers finish or the deadline passes; on a fast run it may write no
        // summary at all, which the checks below allow for.
        while (producers_left > 0 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(15));
            const std::string answer = "summary " + std::to_string(++n) + "\n| a | b |";
            // However many summaries are written, the checks below want one start and one end
            // marker, so each write must replace the section rather than add one.
            if (write_daily_summary(save_dir, DATE, "2026-01-02 23:59", answer)) ++summaries_written;
        }
    });
    for (auto& th : threads) th.join();

    EXPECT_EQ(append_failures, 0);
    EXPECT_EQ(insert_failures, 0);
    // Read once, after every thread has joined, so all checks see the final note.
    const std::string note = testing::read_file(note_path(save_dir, DATE));

    // Every capture exactly once, and every AI block directly under its own record.
    for (int t = 0; t < THREADS; ++t) {
        for (int i = 0; i < CAPTURES_PER_THREAD; ++i) {
            const std::string record_text = format_record(record_of(t, i));
            // ASSERT stops at the first missing or doubled record instead of reporting thousands
            // of failures.
            ASSERT_EQ(count(note, record_text), 1u) << content_of(t, i);
            if (i % EVERY_NTH_HAS_AI != 0) continue;
            const std::string block = format_ai_block("卡片", answer_of(record_id_of(t, i)));
            ASSERT_EQ(count(note, block), 1u) << record_id_of(t, i);
            // The block must begin exactly where its own record's text ends, so it sits directly
            // under that record.
            EXPECT_EQ(note.find(record_text) + record_text.size(), note.find(block)) << record_id_of(t, i);
        }
    }
    // No processor marker may remain: each of the 800 was replaced by its block.
    EXPECT_EQ(count(note, "fennick-processor:"), 0u);
    if (summaries_written > 0) {
        EXPECT_EQ(count(note, "%% fennick-daily-summary:start %%"), 1u);
        EXPECT_EQ(count(note, "%% fennick-daily-summary:end %%"), 1u);
    }

    // The note reads back as the same records.
    const auto records = parse_today_records(note);
    // 8 × 1000 = 8000 records must parse back, none merged or split.
    ASSERT_EQ(records.size(), size_t(THREADS * CAPTURES_PER_THREAD));
    std::map<std::string, int> seen;
    // Records with the same id collapse into one map entry, so a duplicate id makes the map
    // smaller than the list.
    for (const auto& r : records) ++seen[r.id];
    EXPECT_EQ(seen.size(), records.size()) << "two records read back with one id";
    // Prints the run's figures so a stress run shows how much was actually done.
    std::printf("[ stress ] %d captures, %d AI insertions, %d summaries on one note of %zu bytes\n",
                THREADS * CAPTURES_PER_THREAD, THREADS * CAPTURES_PER_THREAD / EVERY_NTH_HAS_AI,
                summaries_written.load(), note.size());
}

}  // namespace
}  // namespace fennick
