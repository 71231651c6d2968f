// html_to_markdown throughput on a copied web article and on tables with merged cells, and inputs
// that would expose a quadratic scan or output (1 MB of tags, of "<" without ">", of unclosed
// tables and links, of hostile spans, a ragged table).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "html_markdown/html_fragment.hpp"
#include "html_markdown/html_to_markdown.hpp"

namespace {

std::string fixture() {
    const auto path = std::filesystem::path(__FILE__).parent_path().parent_path() / "tests" / "html_markdown" /
                      "fixtures" / "web_article.html";
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string repeat(std::string_view piece, size_t bytes) {
    std::string out;
    out.reserve(bytes + piece.size());
    while (out.size() < bytes) out.append(piece);
    return out;
}

void run(benchmark::State& state, const std::string& html) {
    for (auto _ : state) {
        auto md = fennick::html_to_markdown(html);
        benchmark::DoNotOptimize(md);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(html.size()));
    state.counters["input_bytes"] = static_cast<double>(html.size());
}

void BM_WebArticle(benchmark::State& state) {
    const std::string html = fennick::pick_html_fragment(fixture());
    run(state, html);
}
BENCHMARK(BM_WebArticle)->Unit(benchmark::kMillisecond);

void BM_WebArticleWithPicker(benchmark::State& state) {
    const std::string data = fixture();
    for (auto _ : state) {
        auto md = fennick::html_to_markdown(fennick::pick_html_fragment(data));
        benchmark::DoNotOptimize(md);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
}
BENCHMARK(BM_WebArticleWithPicker)->Unit(benchmark::kMillisecond);

constexpr size_t MB = 1024 * 1024;

void BM_ManyTags(benchmark::State& state) { run(state, repeat("<b><i><span class=\"x\">a</span></i></b><br/>", MB)); }
BENCHMARK(BM_ManyTags)->Unit(benchmark::kMillisecond);

void BM_ManyLessThan(benchmark::State& state) { run(state, repeat("a < b ", MB)); }
BENCHMARK(BM_ManyLessThan)->Unit(benchmark::kMillisecond);

void BM_OnlyLessThan(benchmark::State& state) { run(state, std::string(MB, '<')); }
BENCHMARK(BM_OnlyLessThan)->Unit(benchmark::kMillisecond);

void BM_UnclosedTables(benchmark::State& state) { run(state, repeat("<table><tr><td>x", MB)); }
BENCHMARK(BM_UnclosedTables)->Unit(benchmark::kMillisecond);

void BM_ManySmallTables(benchmark::State& state) {
    run(state, repeat("<table><tr><th>h</th></tr><tr><td>a|b</td><td>c<br>d</td></tr></table>", MB));
}
BENCHMARK(BM_ManySmallTables)->Unit(benchmark::kMillisecond);

void BM_OneHugeTable(benchmark::State& state) {
    run(state, "<table>" + repeat("<tr><td>a</td><td>b</td></tr>", MB) + "</table>");
}
BENCHMARK(BM_OneHugeTable)->Unit(benchmark::kMillisecond);

void BM_RowsNeverClosed(benchmark::State& state) { run(state, "<table>" + repeat("<tr><td>a", MB) + "</table>"); }
BENCHMARK(BM_RowsNeverClosed)->Unit(benchmark::kMillisecond);

// Every row covered by all the rows above it, and every row a thousand columns wide.
void BM_HostileSpans(benchmark::State& state) {
    run(state, "<table>" + repeat("<tr><td rowspan=0>x</td><td colspan=1000>y</td></tr>", MB) + "</table>");
}
BENCHMARK(BM_HostileSpans)->Unit(benchmark::kMillisecond);

// A timetable as a spreadsheet copies it (1 MB): the hour spanning two rows, a double lesson two
// columns, a lab two rows; each cell with its alignment, and the value of its own that a
// spreadsheet writes beside a number.
std::string timetable(size_t bytes) {
    std::string out = "<table cellspacing=\"0\" border=\"0\"><colgroup width=\"85\"></colgroup>";
    for (int r = 0; out.size() < bytes; ++r) {
        const std::string hour = std::to_string(8 + r % 10);
        out += "<tr><td rowspan=\"2\" height=\"34\" align=\"center\" valign=middle sdval=\"" + std::to_string(r) +
               "\">" + hour +
               ":00</td><td colspan=\"2\" align=\"center\" valign=middle>Maths</td><td rowspan=\"2\" "
               "align=\"center\" valign=middle>Lab</td>";
        for (int c = 0; c < 3; ++c)
            out += "<td align=\"left\" valign=middle sdval=\"" + std::to_string(r * 3 + c) + "\">" + hour + ":" +
                   std::to_string(15 * c) + "</td>";
        out += "</tr><tr>";
        for (int c = 0; c < 5; ++c)
            out += "<td height=\"17\" align=\"left\" valign=middle>Room " + std::to_string(c) + "</td>";
        out += "</tr>";
    }
    return out + "</table>";
}
void BM_Timetable(benchmark::State& state) { run(state, timetable(MB)); }
BENCHMARK(BM_Timetable)->Unit(benchmark::kMillisecond);

// Every other cell merged over two rows and each with an attribute of its own, so that no cell's
// spans can be taken over from the cell before (1 MB).
void BM_MergedCellsEverywhere(benchmark::State& state) {
    std::string html = "<table><tbody>";
    for (int id = 0; html.size() < MB;) {
        html += "<tr>";
        for (int c = 0; c < 6; ++c) {
            html += c % 2 == 0 ? "<td rowspan=\"2\" class=\"lesson\" id=\"c" + std::to_string(id++) + "\">Lesson</td>"
                               : "<td align=\"center\">x</td>";
        }
        html += "</tr><tr>";
        for (int c = 0; c < 3; ++c)
            html += "<td align=\"center\" colspan=\"1\" id=\"c" + std::to_string(id++) + "\">y</td>";
        html += "</tr>";
    }
    run(state, html + "</tbody></table>");
}
BENCHMARK(BM_MergedCellsEverywhere)->Unit(benchmark::kMillisecond);

// A first row of 4000 cells over 7300 rows of one, as nested layout tables of an HTML e-mail come
// (200 KB): padded to the widest, its rows would be 88 MB of Markdown.
void BM_RaggedTable(benchmark::State& state) {
    std::string html = "<table><tr>" + repeat("<td>h</td>", 4000 * 10) + "</tr>";
    for (int j = 0; j < 7300; ++j) html += "<tr><td>" + std::to_string(j) + "</td></tr>";
    run(state, html + "</table>");
}
BENCHMARK(BM_RaggedTable)->Unit(benchmark::kMillisecond);

// Items and headings whose text comes after a paragraph or a line break, as Writer and pandoc copy them.
void BM_ListItemParagraphs(benchmark::State& state) {
    run(state, repeat("<ul>\n<li><p>One item</p></li>\n<li><p>Two</p>\n</li></ul><h2>\nHead</h2>", MB));
}
BENCHMARK(BM_ListItemParagraphs)->Unit(benchmark::kMillisecond);

void BM_UnclosedLinks(benchmark::State& state) { run(state, repeat("<a href=\"https://e.org/x\">t", MB)); }
BENCHMARK(BM_UnclosedLinks)->Unit(benchmark::kMillisecond);

void BM_EntitiesEverywhere(benchmark::State& state) { run(state, repeat("&amp;lt;&nbsp;&quot;&#39;&hellip;", MB)); }
BENCHMARK(BM_EntitiesEverywhere)->Unit(benchmark::kMillisecond);

void BM_PickerManyStyleOpens(benchmark::State& state) {
    const std::string data = repeat("<style", MB);
    for (auto _ : state) {
        auto f = fennick::pick_html_fragment(data);
        benchmark::DoNotOptimize(f);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
}
BENCHMARK(BM_PickerManyStyleOpens)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
