// save_text_record without AI, from the dispatcher to the answer, beside a durable append (open,
// write, fdatasync, close) of the same bytes to the same kind of file, in the same run. Notes live below the working
// folder (run it from a folder on a local disk); p50/p99 per call are reported as counters in microseconds. The
// hand-off rows measure what an asynchronous command costs beside its body: a call answered by its job without touching
// a file, and a clipboard command whose (fake, empty) clipboard read fails.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <vector>

#include "bench_support.hpp"
#include "captures/capture_time.hpp"
#include "durable_append.hpp"
#include "fakes/fake_clipboard.hpp"
#include "fakes/fake_credential_store.hpp"
#include "fakes/fake_known_folders.hpp"
#include "note_format/record.hpp"
#include "settings/defaults.hpp"
#include "settings/settings_file.hpp"

namespace {

namespace fs = std::filesystem;

const std::string CONTENT = "Meeting notes: move the release to Thursday, ask Lin about the migration plan";
const std::string ARGS =
    R"({"request":{"content":")" + CONTENT + R"(","tags":["work"],"source_type":"text","processor_id":"none"}})";

struct Home {
    fs::path root;
    Home() {
        std::random_device rd;
        root = fs::current_path() / ("fennick-bench-" + std::to_string(rd()));
        fs::create_directories(root);
        fennick::fake::known_folders().roaming = root / "config";
        fennick::fake::reset_credential_store();
        ::unsetenv("DEEPSEEK_API_KEY");
        fennick::AppSettings s = fennick::default_app_settings();
        s.save_dir = (root / "notes").string();
        if (!fennick::save_settings_file(root / "config" / "Fennick" / "settings.json", s).ok()) std::abort();
    }
    ~Home() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

void report(benchmark::State& state, const std::vector<double>& us) {
    state.counters["p50_us"] = fennick::bench::percentile(us, 50);
    state.counters["p99_us"] = fennick::bench::percentile(us, 99);
}

// Calls `command` through the dispatcher `state` times; the answer must be `ok`.
void call_repeatedly(benchmark::State& state, const char* command, const std::string& arguments, bool ok) {
    std::vector<double> us;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (fennick::bench::call_command(command, arguments).ok != ok) state.SkipWithError("unexpected answer");
        us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    report(state, us);
}

void BM_SaveTextRecordThroughDispatcher(benchmark::State& state) {
    Home home;
    call_repeatedly(state, "save_text_record", ARGS, true);
}
BENCHMARK(BM_SaveTextRecordThroughDispatcher)->Iterations(2000)->Unit(benchmark::kMicrosecond);

void BM_AsyncCommandHandOff(benchmark::State& state) {
    call_repeatedly(state, "save_text_record", R"({"request":{}})", false);
}
BENCHMARK(BM_AsyncCommandHandOff)->Iterations(20000)->Unit(benchmark::kMicrosecond);

void BM_ClipboardCommandHandOff(benchmark::State& state) {
    fennick::fake::reset_clipboard();
    call_repeatedly(state, "save_clipboard_image_record", R"({"request":{"note":"","tags":[]}})", false);
}
BENCHMARK(BM_ClipboardCommandHandOff)->Iterations(20000)->Unit(benchmark::kMicrosecond);

void BM_DurableAppendOfTheSameBytes(benchmark::State& state) {
    Home home;
    fennick::NoteRecord record;
    record.time = fennick::capture_time_now().time;
    record.content = CONTENT;
    record.tags = {"work"};
    const std::string bytes = fennick::format_record(record);
    fs::create_directories(home.root / "notes");
    const std::string path = (home.root / "notes" / "plain.md").string();
    std::vector<double> us;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!fennick::bench::durable_append(path, bytes)) state.SkipWithError("append failed");
        us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    report(state, us);
}
BENCHMARK(BM_DurableAppendOfTheSameBytes)->Iterations(2000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
