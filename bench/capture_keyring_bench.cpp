// save_text_record through the dispatcher with the real platform (Secret Service, XDG folders),
// beside a durable plain append (open O_APPEND, write, fdatasync, close) of the same bytes,
// interleaved call by call so that both see the same machine. Run it against a real keyring
// (tests/platform/with_keyring.sh) from a folder on a local disk: bench/capture_keyring.sh.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <thread>
#include <vector>

#include "bench_support.hpp"
#include "captures/capture_time.hpp"
#include "durable_append.hpp"
#include "note_format/record.hpp"
#include "settings/defaults.hpp"
#include "settings/settings_file.hpp"

namespace {

namespace fs = std::filesystem;
using clock_type = std::chrono::steady_clock;

const std::string CONTENT = "Meeting notes: move the release to Thursday, ask Lin about the migration plan";
const std::string ARGS =
    R"({"request":{"content":")" + CONTENT + R"(","tags":["work"],"source_type":"text","processor_id":"none"}})";

struct Home {
    fs::path root;
    explicit Home(bool key_stored) {
        std::random_device rd;
        root = fs::current_path() / ("fennick-bench-" + std::to_string(rd()));
        fs::create_directories(root / "config");
        ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
        ::unsetenv("DEEPSEEK_API_KEY");
        fennick::AppSettings s = fennick::default_app_settings();
        s.save_dir = (root / "notes").string();
        if (key_stored) s.ai.api_key = "sk-bench-0123456789abcdef0123456789abcdef";
        auto path = fennick::settings_path();
        if (!path || !fennick::save_settings_file(*path, s).ok()) std::abort();
        // Settings saved a moment ago, as on a desktop where they were saved some time before.
        std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    }
    ~Home() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

double since(clock_type::time_point start) {
    return std::chrono::duration<double, std::micro>(clock_type::now() - start).count();
}

void BM_CaptureBesideDurableAppend(benchmark::State& state, bool key_stored) {
    Home home(key_stored);
    fennick::NoteRecord record;
    record.time = fennick::capture_time_now().time;
    record.content = CONTENT;
    record.tags = {"work"};
    const std::string bytes = fennick::format_record(record);
    fs::create_directories(home.root / "plain");
    const std::string plain = (home.root / "plain" / "plain.md").string();
    std::vector<double> capture_us, plain_us;
    for (auto _ : state) {
        auto start = clock_type::now();
        if (!fennick::bench::call_command("save_text_record", ARGS).ok) state.SkipWithError("capture failed");
        capture_us.push_back(since(start));

        start = clock_type::now();
        if (!fennick::bench::durable_append(plain, bytes)) state.SkipWithError("append failed");
        plain_us.push_back(since(start));
    }
    state.counters["capture_p50_us"] = fennick::bench::percentile(capture_us, 50);
    state.counters["capture_p99_us"] = fennick::bench::percentile(capture_us, 99);
    state.counters["plain_p50_us"] = fennick::bench::percentile(plain_us, 50);
    state.counters["plain_p99_us"] = fennick::bench::percentile(plain_us, 99);
    state.counters["ratio_p50"] = fennick::bench::percentile(capture_us, 50) / fennick::bench::percentile(plain_us, 50);
    state.counters["ratio_p99"] = fennick::bench::percentile(capture_us, 99) / fennick::bench::percentile(plain_us, 99);
}
BENCHMARK_CAPTURE(BM_CaptureBesideDurableAppend, no_key_stored, false)->Iterations(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_CaptureBesideDurableAppend, key_stored, true)->Iterations(1000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
