// Figures for the side-by-side table, each printed as "name<TAB>value" lines for run.sh:
//   side_by_side inputs DIR   writes the HTML inputs (article, spreadsheet table, pathological; growth/)
//   side_by_side html PATH... seconds per html_to_markdown conversion of every input (files, or the
//                             .html files of a folder), then per conversion with the fragment picked first
//   side_by_side inbox-parse DIR   seconds per today-inbox build (read and parse) of the note in DIR/inbox
//   side_by_side inbox-read DIR    seconds per plain read, and per read and memchr line count, of that note
//                             (each its own process, so that neither runs on the other's heap)
//   side_by_side capture      save_text_record through dispatch_command vs a plain append, 10,000 each
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "commands/dispatcher.hpp"
#include "common/json.hpp"
#include "fakes/fake_credential_store.hpp"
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

// Seconds per call of `f`: repeated until half a second has passed (after one warm-up call).
template <typename F>
double seconds_per_call(F&& f) {
    f();
    int runs = 0;
    const auto start = Clock::now();
    do {
        f();
        ++runs;
    } while (seconds_since(start) < 0.5);
    return seconds_since(start) / runs;
}

int time_html(const std::vector<fs::path>& paths) {
    std::vector<fs::path> files;
    for (const auto& p : paths) {
        if (!fs::is_directory(p)) {
            files.push_back(p);
            continue;
        }
        for (const auto& e : fs::directory_iterator(p))
            if (e.path().extension() == ".html") files.push_back(e.path());
    }
    std::sort(files.begin(), files.end());
    for (const auto& f : files) {
        const std::string html = read_all(f);
        const double convert = seconds_per_call([&] {
            if (!fennick::html_to_markdown(html)) std::fprintf(stderr, "%s: no text\n", f.c_str());
        });
        // The clipboard's path: the fragment is picked out of the document first.
        const double picked = seconds_per_call([&] {
            std::string storage;
            (void)fennick::html_to_markdown(fennick::pick_html_fragment(html, storage));
        });
        std::printf("%s\t%.9f\t%.9f\n", f.filename().c_str(), convert, picked);
    }
    return 0;
}

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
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

int time_inbox_parse(const fs::path& dir) {
    const std::string save = (dir / "inbox").string();
    size_t records = 0;
    const double parse = seconds_per_call([&] {
        auto inbox = fennick::build_today_inbox_for(save, INBOX_DATE);
        records = inbox ? inbox->records.size() : 0;
    });
    std::printf("inbox_bytes\t%zu\ninbox_records\t%zu\ninbox_parse\t%.9f\n",
                static_cast<size_t>(fs::file_size(fennick::note_path(save, INBOX_DATE))), records, parse);
    return records == 10000 ? 0 : 1;
}

int time_inbox_read(const fs::path& dir) {
    const fs::path path = fennick::note_path((dir / "inbox").string(), INBOX_DATE);
    const double read = seconds_per_call([&] { (void)plain_read(path); });
    size_t count = 0;
    const double lines = seconds_per_call([&] {
        const std::string text = plain_read(path);
        count = 0;
        for (const char *p = text.data(), *end = p + text.size();
             (p = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)))) != nullptr; ++p)
            ++count;
    });
    std::printf("inbox_lines\t%zu\ninbox_read\t%.9f\ninbox_memchr\t%.9f\n", count, read, lines);
    return 0;
}

fennick::CommandAnswer call(const std::string& command, const std::string& args) {
    auto promise = std::make_shared<std::promise<fennick::CommandAnswer>>();
    auto future = promise->get_future();
    if (!fennick::dispatch_command(fennick::Invocation{
            command, args, [promise](fennick::CommandAnswer a) { promise->set_value(std::move(a)); }}))
        return {false, "not handled"};
    return future.get();
}

int time_capture() {
    fennick::testing::TempDir dir;
    fennick::fake::known_folders().roaming = dir.path / "config";
    ::unsetenv("DEEPSEEK_API_KEY");
    fennick::AppSettings s = fennick::default_app_settings();
    s.save_dir = (dir.path / "notes").string();
    if (!fennick::save_settings_file(*fennick::settings_path(), s)) return 1;
    const int n = 10000;
    std::vector<double> ours, plain;
    ours.reserve(n);
    plain.reserve(n);
    const fs::path plain_file = dir.path / "plain.md";
    for (int i = 0; i < n; ++i) {
        const std::string content = "a capture of the benchmark, number " + std::to_string(i);
        fennick::json::Json request = {
            {"content", content}, {"tags", {"bench"}}, {"source_type", "text"}, {"processor_id", "none"}};
        const std::string args = fennick::json::to_compact(fennick::json::Json{{"request", request}});
        auto t = Clock::now();
        const auto answer = call("save_text_record", args);
        ours.push_back(seconds_since(t));
        if (!answer.ok) {
            std::fprintf(stderr, "save_text_record failed: %s\n", answer.json.c_str());
            return 1;
        }
        fennick::NoteRecord r{"09:41", content, {"bench"}, {}, fennick::SourceType::text};
        const std::string bytes = fennick::format_record(r);
        t = Clock::now();
        const int fd = ::open(plain_file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        const bool ok = fd >= 0 && ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
        ::close(fd);
        plain.push_back(seconds_since(t));
        if (!ok) return 1;
    }
    std::printf("capture_p50\t%.9f\ncapture_p99\t%.9f\nappend_p50\t%.9f\nappend_p99\t%.9f\n", percentile(ours, 0.5),
                percentile(ours, 0.99), percentile(plain, 0.5), percentile(plain, 0.99));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "inputs" && argc == 3) return write_inputs(argv[2]);
    if (mode == "html" && argc >= 3) return time_html(std::vector<fs::path>(argv + 2, argv + argc));
    if (mode == "inbox-parse" && argc == 3) return time_inbox_parse(argv[2]);
    if (mode == "inbox-read" && argc == 3) return time_inbox_read(argv[2]);
    if (mode == "capture") return time_capture();
    std::fprintf(stderr,
                 "usage: side_by_side inputs DIR | html PATH... | inbox-parse DIR | inbox-read DIR | capture\n");
    return 2;
}
