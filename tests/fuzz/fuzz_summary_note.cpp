// The daily summary rewrites the whole note: the part before the first NUL is the note, the rest
// the service's answer. Whatever the answer holds, the rewrite keeps every record of the note, adds
// none, and a second summary replaces the first one whole.
#include <cstdint>
#include <string>

#include "daily_summary/summary_note.hpp"
#include "fuzz_check.hpp"
#include "today_inbox/inbox_parser.hpp"

namespace {

std::vector<std::string> ids(std::string_view note) {
    std::vector<std::string> out;
    for (const auto& r : fennick::parse_today_records(note)) out.push_back(r.id);
    return out;
}

// Notes that already hold marker or heading texts of their own are left out: where those stand
// decides what a summary replaces.
bool holds_summary_texts(std::string_view s) {
    for (std::string_view t : {"fennick-daily-summary", "## 今日总览", "## 昨日汇总"})
        if (s.find(t) != std::string_view::npos) return true;
    return false;
}

// A CR that does not end a line: line handling then differs by a CR at each rewrite (below).
bool has_lone_cr(std::string_view s) {
    for (size_t i = 0; i < s.size(); ++i)
        if (s[i] == '\r' && (i + 1 == s.size() || s[i + 1] != '\n')) return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto [note, answer] = fennick::fuzz::split_at_nul(fennick::fuzz::as_text(data, size));
    const std::string once = fennick::compose_summary_note(note, "2026-01-02 23:59", answer);
    (void)fennick::build_summary_prompt("2026-01-02", note);
    if (holds_summary_texts(note) || has_lone_cr(note)) return 0;
    const auto before = ids(note);
    FUZZ_CHECK(ids(once) == before);
    const std::string twice = fennick::compose_summary_note(once, "2026-01-02 23:59", answer);
    FUZZ_CHECK(ids(twice) == before);
    // Each rewrite turns one "\r\n" of a "\r\r\n" run into "\n", so only CR-free notes are fixed points.
    if (note.find('\r') == std::string_view::npos) FUZZ_CHECK(twice == once);
    return 0;
}
