/*
 * Checks report_line, which writes diagnostic messages. Lines written by many threads reach
 * standard error whole, with no interleaving. Each message becomes exactly one line, with line
 * breaks inside it turned into spaces. A ReportedLines sink takes the lines only for as long as it
 * exists, and after that they go back to standard error, captured here through StderrFile.
 */
#include "common/diagnostics.hpp"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "test_support.hpp"

namespace fennick {
namespace {

using testing::ReportedLines;
using testing::StderrFile;

TEST(Diagnostics, LinesOfManyThreadsReachStandardErrorWhole) {
    StderrFile captured;
    // 8 threads each write 200 lines of about 3000 bytes, so 1600 lines in all.
    constexpr int threads = 8, lines = 200;
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t) {
        // Long lines, so a line split into several writes would show.
        writers.emplace_back([t] {
            for (int i = 0; i < lines; ++i)
                report_line("thread " + std::to_string(t) + ": " + std::string(3000, 'a' + t));
        });
    }
    for (auto& w : writers) w.join();
    std::map<std::string, int> seen;
    std::istringstream in(captured.text());
    for (std::string line; std::getline(in, line);) ++seen[line];
    // Any split or interleaved line would show up as an extra distinct line, so there must be
    // exactly 8, each seen 200 times.
    ASSERT_EQ(seen.size(), size_t{threads});
    for (int t = 0; t < threads; ++t) {
        EXPECT_EQ((seen["thread " + std::to_string(t) + ": " + std::string(3000, 'a' + t)]), lines) << t;
    }
}

TEST(Diagnostics, OneMessageIsOneLine) {
    struct Case {
        std::string message, line;
    };
    const Case cases[] = {
        {"failed to serve /index.html: gone", "failed to serve /index.html: gone\n"},
        {"", "\n"},
        {"cannot lock /tmp/a\nforged line", "cannot lock /tmp/a forged line\n"},
        {"a\r\nb\n", "a  b \n"},
    };
    for (const auto& c : cases) {
        ReportedLines reported;
        report_line(c.message);
        EXPECT_EQ(reported.text(), c.line) << c.message;
    }
}

TEST(Diagnostics, ASinkTakesTheLinesUntilItIsRemoved) {
    StderrFile captured;
    {
        ReportedLines reported;
        report_line("to the sink");
        EXPECT_EQ(reported.text(), "to the sink\n");
    }
    // Nothing reached standard error while the sink existed.
    EXPECT_EQ(captured.text(), "");
    report_line("to standard error");
    EXPECT_EQ(captured.text(), "to standard error\n");
}

}  // namespace
}  // namespace fennick
