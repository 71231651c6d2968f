// One append_record to an existing note beside a plain open(O_APPEND) + write of the same bytes.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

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

void BM_PlainAppend(benchmark::State& state) {
    testing::TempDir tmp;
    const auto path = tmp / "2025-03-01.md";
    const std::string bytes = format_record(sample_record());
    {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        (void)!::write(fd, bytes.data(), bytes.size());
        ::close(fd);
    }
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
            state.SkipWithError("plain append failed");
        }
        ::close(fd);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_PlainAppend);

// The note's formatting alone, to see what the append spends outside the file system.
void BM_FormatRecord(benchmark::State& state) {
    const NoteRecord record = sample_record();
    for (auto _ : state) benchmark::DoNotOptimize(format_record(record));
}
BENCHMARK(BM_FormatRecord);

}  // namespace

BENCHMARK_MAIN();
