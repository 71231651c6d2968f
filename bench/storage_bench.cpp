// One append_record to an existing note beside a durable append (open, write, fdatasync, close) of
// the same bytes to a file beside it.
#include <benchmark/benchmark.h>

#include "durable_append.hpp"
#include "storage/note_files.hpp"
#include "test_support.hpp"

namespace {

using namespace fennick;

NoteRecord sample_record() {
    return NoteRecord{
        "09:05", "今天读完了那篇关于机制设计的论文，记下三个要点和下一步", {"科研", "想法"}, {}, SourceType::clipboard};
}

void BM_AppendRecord(benchmark::State& state) {
    testing::TempDir tmp;
    const std::string save = tmp.path.string();
    const NoteRecord record = sample_record();
    (void)append_record(save, "2025-03-01", record);  // the note exists
    for (auto _ : state) {
        auto r = append_record(save, "2025-03-01", record);
        if (!r.ok()) state.SkipWithError(r.error().full().c_str());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(format_record(record).size()));
}
BENCHMARK(BM_AppendRecord);

void BM_DurableAppend(benchmark::State& state) {
    testing::TempDir tmp;
    const std::string path = (tmp / "2025-03-01.md").string();
    const std::string bytes = format_record(sample_record());
    (void)bench::durable_append(path, bytes);  // the file exists
    for (auto _ : state) {
        if (!bench::durable_append(path, bytes)) state.SkipWithError("durable append failed");
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_DurableAppend);

// The note's formatting alone, to see what the append spends outside the file system.
void BM_FormatRecord(benchmark::State& state) {
    const NoteRecord record = sample_record();
    for (auto _ : state) benchmark::DoNotOptimize(format_record(record));
}
BENCHMARK(BM_FormatRecord);

}  // namespace

BENCHMARK_MAIN();
