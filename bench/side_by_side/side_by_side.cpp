// Figures for the side-by-side table, printed as tab-separated lines for run.sh and html_pairs.mjs:
//   side_by_side inputs DIR      writes the HTML inputs (article, spreadsheet table, pathological; growth/)
//                                and the today note (inbox/)
//   side_by_side html-serve      reads "PATH<TAB>BUDGET<TAB>MODE" lines and answers each with
//                                "NAME<TAB>SECONDS": seconds per html_to_markdown call of that file,
//                                repeated for BUDGET seconds (after one warm-up call the first time),
//                                MODE "convert" on the whole document, "picked" with the fragment picked first
//   side_by_side inbox-reply DIR seconds per get_today_inbox, through the dispatcher, on the note in DIR/inbox
//   side_by_side inbox-read DIR  seconds per plain read of that note, per read and memchr line count, and
//                                per read with the note quoted as one JSON string
//                                (each its own process, so that neither runs on the other's heap)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>

#include "bench_support.hpp"
#include "common/json.hpp"
#include "fakes/fake_known_folders.hpp"
#include "html_markdown/html_fragment.hpp"
#include "html_markdown/html_to_markdown.hpp"
#include "note_format/record.hpp"
#include "settings/defaults.hpp"
#include "settings/settings_file.hpp"
#include "storage/note_files.hpp"
#include "test_support.hpp"
#include "today_inbox/today_inbox.hpp"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// A web article: headings, paragraphs with links and emphasis, lists, entities and a table now and then.
std::string article(size_t bytes) {
    std::string out = "<html><head><style>p{margin:0}</style></head><body><article>";
    for (int section = 0; out.size() < bytes; ++section) {
        out += "<h2>Section " + std::to_string(section) + ": on notes &amp; captures</h2>";
        for (int p = 0; p < 4; ++p)
            out += "<p>A paragraph with <a href=\"https://example.org/a/" + std::to_string(p) +
                   "?q=1&amp;r=2\">a link</a>, <strong>bold</strong> and <em>emphasised</em> words, "
                   "&ldquo;quotes&rdquo;, non&nbsp;breaking spaces and &#x4E2D;&#25991; text that runs "
                   "on for a while as prose does in a copied page.</p>";
        out += "<ul><li>first point</li><li>second <code>code()</code></li><li>third point</li></ul>";
        if (section % 3 == 0) {
            out += "<table><thead><tr><th>Name</th><th>Value</th><th>Note</th></tr></thead><tbody>";
            for (int r = 0; r < 8; ++r)
                out += "<tr><td>item " + std::to_string(r) + "</td><td>" + std::to_string(r * 17) +
                       "</td><td>a | pipe</td></tr>";
            out += "</tbody></table>";
        }
    }
    return out + "</article></body></html>";
}

// What a spreadsheet puts on the clipboard: one big table with styled cells.
std::string spreadsheet(size_t bytes) {
    std::string out = "<html><body><table border=\"0\" cellspacing=\"0\">";
    for (int r = 0; out.size() < bytes; ++r) {
        out += "<tr height=\"20\">";
        for (int c = 0; c < 8; ++c)
            out += "<td class=\"xl65\" style=\"height:15pt\">" + std::to_string(r * 8 + c) + ".50</td>";
        out += "</tr>";
    }
    return out + "</table></body></html>";
}

// Inputs that make a naive scanner go quadratic: "<" without ">", deep unclosed nesting, unclosed
// comments, tables and links.
std::string pathological(size_t bytes) {
    std::string out;
    while (out.size() < bytes) {
        out += "a < b << c <<< d ";
        out += "<div><span><b><i>";
        out += "<table><tr><td><a href=\"x\">";
        out += "<p";
        out += "&amp&#x;&#99999999999;";
        if (out.size() % 7 == 0) out += "<!--";
    }
    return out;
}

void write(const fs::path& p, const std::string& s) { std::ofstream(p, std::ios::binary) << s; }

std::string read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

const std::string INBOX_DATE = "2026-01-02";

// A 10,000-record day: one record in five in block form, the others single lines.
std::string inbox_note() {
    std::string note;
    for (int i = 0; i < 10000; ++i) {
        fennick::NoteRecord r;
        r.time = "09:" + std::to_string(10 + i % 50);
        r.tags = {"tag" + std::to_string(i % 7)};
        r.content = i % 5 == 0 ? "first line of capture " + std::to_string(i) + "\nsecond line\nthird line"
                               : "a short capture number " + std::to_string(i) + " about something";
        note += fennick::format_record(r);
    }
    return note;
}

int write_inputs(const fs::path& dir) {
    fs::create_directories(dir);
    fs::create_directories(dir / "inbox");
    write(fennick::note_path((dir / "inbox").string(), INBOX_DATE), inbox_note());
    write(dir / "article-200k.html", article(200 * 1000));
    write(dir / "spreadsheet-1m.html", spreadsheet(1000 * 1000));
    write(dir / "pathological-1m.html", pathological(1000 * 1000));
    fs::create_directories(dir / "growth");
    for (const size_t kb : {100, 300, 1000, 3000, 10000})
        write(dir / "growth" / ("article-" + std::to_string(kb) + "k.html"), article(kb * 1000));
    return 0;
}

// Seconds per call of `f`, repeated until `budget` seconds have passed (at least once).
template <typename F>
double seconds_per_call(F&& f, double budget) {
    int runs = 0;
    const auto start = Clock::now();
    do {
        f();
        ++runs;
    } while (seconds_since(start) < budget);
    return seconds_since(start) / runs;
}

// One long-lived process for the whole run, as turndown's is: each file is read and converted once
// (the warm-up) on its first request, then timed for the budget of every request.
int serve_html() {
    std::map<std::string, std::string> documents;
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream fields(line);
        std::string path, budget, mode;
        if (!std::getline(fields, path, '\t') || !std::getline(fields, budget, '\t') || !std::getline(fields, mode)) {
            std::fprintf(stderr, "html-serve: a request is PATH<TAB>BUDGET<TAB>MODE, not %s\n", line.c_str());
            return 2;
        }
        const bool picked = mode == "picked";
        auto [at, fresh] = documents.try_emplace(path);
        if (fresh) at->second = read_all(path);
        const std::string& html = at->second;
        const auto convert = [&] {
            std::string storage;
            const bool ok = picked ? fennick::html_to_markdown(fennick::pick_html_fragment(html, storage)).has_value()
                                   : fennick::html_to_markdown(html).has_value();
            if (!ok) std::fprintf(stderr, "%s: no text\n", path.c_str());
        };
        if (fresh) convert();  // the first conversion of a file is not timed
        const double seconds = seconds_per_call(convert, std::stod(budget));
        std::printf("%s\t%.9f\n", fs::path(path).filename().c_str(), seconds);
        std::fflush(stdout);
    }
    return 0;
}

// What any program does to have a file in memory: its size, one buffer, reads until the end.
std::string plain_read(const fs::path& p) {
    const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    std::string out;
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        if (fd >= 0) ::close(fd);
        return out;
    }
    out.resize(static_cast<size_t>(st.st_size));
    size_t done = 0;
    for (ssize_t n; done < out.size() && (n = ::read(fd, out.data() + done, out.size() - done)) > 0;)
        done += static_cast<size_t>(n);
    ::close(fd);
    out.resize(done);
    return out;
}

// get_today_inbox as a page calls it, in a home of its own whose settings name a notes folder that
// holds the note as today's.
int time_inbox_reply(const fs::path& dir) {
    const fs::path note = fennick::note_path((dir / "inbox").string(), INBOX_DATE);
    fennick::testing::TempDir home;
    fennick::fake::known_folders().roaming = home / "config";
    fennick::AppSettings settings = fennick::default_app_settings();
    settings.save_dir = (home / "notes").string();
    if (!fennick::save_settings_file(*fennick::settings_path(), settings)) return 1;
    fs::create_directories(home / "notes");
    fs::copy_file(note, fennick::note_path(settings.save_dir, fennick::local_date_today()));
    const std::string text = read_all(note);
    size_t reply = 0;
    bool ok = true;
    const auto once = [&] {
        const auto answer = fennick::bench::call_command("get_today_inbox", "{}");
        ok = ok && answer.ok;
        reply = answer.json.size();
    };
    once();
    const double seconds = seconds_per_call(once, 0.5);
    std::printf("inbox_bytes\t%zu\ninbox_records\t%zu\nreply_bytes\t%zu\ninbox_reply\t%.9f\n", text.size(),
                fennick::TodayRecords(text).size(), reply, seconds);
    return ok ? 0 : 1;
}

int time_inbox_read(const fs::path& dir) {
    const fs::path path = fennick::note_path((dir / "inbox").string(), INBOX_DATE);
    const auto timed = [](auto&& f) {
        f();
        return seconds_per_call(f, 0.5);
    };
    const double read = timed([&] { (void)plain_read(path); });
    size_t count = 0;
    const double lines = timed([&] {
        const std::string text = plain_read(path);
        count = 0;
        for (const char *p = text.data(), *end = p + text.size();
             (p = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)))) != nullptr; ++p)
            ++count;
    });
    const double quoted = timed([&] {
        std::string reply;
        fennick::json::append_quoted(reply, plain_read(path));
    });
    std::printf("inbox_lines\t%zu\ninbox_read\t%.9f\ninbox_memchr\t%.9f\ninbox_quote\t%.9f\n", count, read, lines,
                quoted);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "inputs" && argc == 3) return write_inputs(argv[2]);
    if (mode == "html-serve" && argc == 2) return serve_html();
    if (mode == "inbox-reply" && argc == 3) return time_inbox_reply(argv[2]);
    if (mode == "inbox-read" && argc == 3) return time_inbox_read(argv[2]);
    std::fprintf(stderr, "usage: side_by_side inputs DIR | html-serve | inbox-reply DIR | inbox-read DIR\n");
    return 2;
}
