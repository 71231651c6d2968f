// The today view's reply, as get_today_inbox makes it (today_inbox_reply_for, and the whole command
// through the dispatcher), on a 10,000-record note (about 3 MB) and on a long day of 50,000
// one-line records, beside what any reply of the same note costs at least: a plain read, and a
// read with the note quoted whole as one JSON string. Each is a benchmark of its own, timed over
// its own loop: a plain read never runs right after a parse, on the heap a parse has just left
// (which makes a 0.2 ms read take milliseconds).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <random>
#include <vector>

#include "bench_support.hpp"
#include "common/json.hpp"
#include "fakes/fake_known_folders.hpp"
#include "note_format/ai_block.hpp"
#include "settings/defaults.hpp"
#include "settings/settings_file.hpp"
#include "storage/note_files.hpp"
#include "test_support.hpp"
#include "today_inbox/today_inbox.hpp"

namespace {

using namespace fennick;

const std::string DATE = "2025-03-01";

// Mixed records as the store writes them: single-line (six in ten), block form with quote lines
// (three in ten), screenshots with an embed (one in ten), AI blocks under some records, and a
// summary block at the top.
std::string make_note(size_t records, std::vector<std::string>* embeds = nullptr) {
    std::mt19937 rng(7);
    const char* phrases[] = {"今天读完了那篇关于机制设计的论文",
                             "下一步要把实验变量整理出来",
                             "Meeting notes with the team about the release plan",
                             "一个关于合作与信任的想法，值得写成文章",
                             "fix the flaky test in the CI pipeline",
                             "读者更关心具体的例子而不是抽象的原则"};
    std::string note =
        "## 今日总览\n\n%% fennick-daily-summary:start %%\n生成时间：2025-03-01 23:00\n\n| 主题 | 要点 |\n| --- | --- |\n| 科研 | 三条 |\n%% fennick-daily-summary:end %%\n\n";
    for (size_t i = 0; i < records; ++i) {
        char time[8];
        std::snprintf(time, sizeof time, "%02zu:%02zu", (i / 60) % 24, i % 60);
        NoteRecord r{time, "", {"科研", "想法"}, {}, SourceType::text};
        const auto kind = rng() % 10;
        const std::string p = phrases[rng() % std::size(phrases)];
        const auto pick = [&] { return std::string(phrases[rng() % std::size(phrases)]); };
        if (kind < 5) {
            r.content = p + "，" + pick() + "，" + pick() + "，" + pick();
            r.source_type = SourceType::clipboard;
        } else if (kind < 8) {
            r.content = p + "\n" + pick() + "\n\n  " + pick() + "\n" + pick() + "\n" + pick() + "\n" + pick();
        } else if (kind == 8) {
            r.content = p + " " + pick();
            r.source_type = SourceType::screenshot;
            r.attachments.push_back("attachments/2025/03/2025-03-01-" + std::to_string(100000 + i) + ".png");
            if (embeds) embeds->push_back(r.attachments.back());
        } else {
            r.content = p + "，" + pick() + "，" + pick() + "，" + pick() + "，" + pick();
        }
        note += format_record(r);
        if (kind == 6) note += format_ai_block("思想卡片", "| 核心观点 | 背景 |\n| --- | --- |\n| " + p + " | 无 |\n");
    }
    return note;
}

struct Fixture {
    testing::TempDir dir;
    std::string note;
    Fixture() {
        std::vector<std::string> embeds;
        note = make_note(10000, &embeds);
        testing::write_file(dir / (DATE + ".md"), note);
        // Every embedded image exists, as in a real vault: each one is looked up (one stat).
        for (const std::string& rel : embeds) testing::write_file(dir / rel, "p");
    }
};
Fixture& fixture() {
    static Fixture f;
    return f;
}

// What any program does to have the file in memory: its size, one buffer, reads until the end.
std::string plain_read(const std::filesystem::path& path, size_t size) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    std::string out;
    out.resize(size);
    size_t done = 0;
    ssize_t n;
    while (fd >= 0 && (n = ::read(fd, out.data() + done, out.size() - done)) > 0) done += static_cast<size_t>(n);
    if (fd >= 0) ::close(fd);
    out.resize(done);
    return out;
}

void BM_PlainRead(benchmark::State& state) {
    auto& f = fixture();
    const auto path = f.dir / (DATE + ".md");
    for (auto _ : state) benchmark::DoNotOptimize(plain_read(path, f.note.size()));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(f.note.size()));
}
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond);

// The least a reply that carries the note's text costs: the read, and every byte escaped once.
void BM_ReadAndQuote(benchmark::State& state) {
    auto& f = fixture();
    const auto path = f.dir / (DATE + ".md");
    for (auto _ : state) {
        std::string reply;
        json::append_quoted(reply, plain_read(path, f.note.size()));
        benchmark::DoNotOptimize(reply);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(f.note.size()));
}
BENCHMARK(BM_ReadAndQuote)->Unit(benchmark::kMillisecond);

// What get_today_inbox runs once it has the save folder and the date.
void BM_TodayInboxReply(benchmark::State& state) {
    auto& f = fixture();
    const std::string save = f.dir.path.string();
    size_t reply = 0;
    for (auto _ : state) {
        auto json = today_inbox_reply_for(save, DATE);
        if (!json) state.SkipWithError(json.error().full().c_str());
        reply = json->size();
        benchmark::DoNotOptimize(json);
    }
    state.counters["reply_MB"] = static_cast<double>(reply) / 1e6;
    state.counters["note_MB"] = static_cast<double>(f.note.size()) / 1e6;
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(f.note.size()));
}
BENCHMARK(BM_TodayInboxReply)->Unit(benchmark::kMillisecond);

// The whole command as a page calls it: the settings read, today's note found, the reply.
void BM_GetTodayInboxCommand(benchmark::State& state) {
    auto& f = fixture();
    testing::TempDir home;
    fake::known_folders().roaming = home / "config";
    AppSettings settings = default_app_settings();
    settings.save_dir = (home / "notes").string();
    if (!save_settings_file(*settings_path(), settings)) return state.SkipWithError("settings not saved");
    std::filesystem::create_directories(home / "notes");
    testing::write_file(note_path(settings.save_dir, local_date_today()), f.note);
    for (auto _ : state) {
        const auto answer = bench::call_command("get_today_inbox", "{}");
        if (!answer.ok) state.SkipWithError(answer.json.c_str());
        benchmark::DoNotOptimize(answer);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(f.note.size()));
}
BENCHMARK(BM_GetTodayInboxCommand)->UseRealTime()->Unit(benchmark::kMillisecond);  // it runs on the command queue

// The records found and built one by one, as the reply does, on the text in memory (no file, no
// attachment lookups, no JSON).
void BM_BuildTodayRecords(benchmark::State& state) {
    auto& f = fixture();
    for (auto _ : state) {
        const TodayRecords records(f.note);
        for (size_t i = 0; i < records.size(); ++i) benchmark::DoNotOptimize(records.build(i));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(f.note.size()));
}
BENCHMARK(BM_BuildTodayRecords)->Unit(benchmark::kMillisecond);

// The long day of the shell benchmark's today view: 50,000 one-line records (1.9 MB), the whole
// reply as get_today_inbox answers it, beside a plain read of that note.
struct LongDay {
    testing::TempDir dir;
    std::string note;
    LongDay() {
        char line[64];
        for (int i = 0; i < 50000; ++i) {
            std::snprintf(line, sizeof line, "- %02d:%02d #idea record %d of the day\n", i / 60 % 24, i % 60, i);
            note += line;
        }
        testing::write_file(dir / (DATE + ".md"), note);
    }
};
LongDay& long_day() {
    static LongDay d;
    return d;
}

void BM_LongDayPlainRead(benchmark::State& state) {
    auto& d = long_day();
    for (auto _ : state) benchmark::DoNotOptimize(plain_read(d.dir / (DATE + ".md"), d.note.size()));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(d.note.size()));
}
BENCHMARK(BM_LongDayPlainRead)->Unit(benchmark::kMillisecond);

void BM_LongDayReply(benchmark::State& state) {
    auto& d = long_day();
    const std::string save = d.dir.path.string();
    size_t reply = 0;
    for (auto _ : state) {
        auto json = today_inbox_reply_for(save, DATE);
        if (!json) state.SkipWithError(json.error().full().c_str());
        reply = json->size();
        benchmark::DoNotOptimize(json);
    }
    state.counters["reply_MB"] = static_cast<double>(reply) / 1e6;
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(d.note.size()));
}
BENCHMARK(BM_LongDayReply)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
