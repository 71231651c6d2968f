/*
 * Turns a NoteRecord into its Markdown lines and reads such lines back. format_record gathers the
 * unique normalized tags plus the source tag, then picks block or inline form by
 * needs_block_format; block form puts a bold title from record_title on the first line, each
 * content line as a quote line and each attachment as an embed line. parse_record_header,
 * reads_as_record_header and quote_line_text are the reading side, each a check on one line that
 * returns views into it.
 */
#include "note_format/record.hpp"

#include <algorithm>
#include <array>

#include "common/text.hpp"
#include "note_format/tags.hpp"

namespace fennick {
namespace {

// Matched against the ASCII-lowercased text, so these entries must stay lowercase; it is a plain
// substring test, so "panic" also matches "panicked".
constexpr std::array<std::string_view, 6> ERROR_KEYWORDS = {"error:",          "exception", "traceback",
                                                            "stack backtrace", "failed to", "panic"};
// Also plain substrings that match inside words: "outlet " contains "let ", so a sentence with it
// goes to block form.
constexpr std::array<std::string_view, 9> CODE_KEYWORDS = {"fn ",    "function ", "class ",   "impl ",   "let ",
                                                           "const ", "=>",        "println!", "console."};
// Compared with text::scalar_count, so the limit counts Unicode scalars, not bytes.
constexpr size_t BLOCK_LENGTH_THRESHOLD = 120;
constexpr size_t TITLE_LENGTH = 24;
constexpr std::array<std::string_view, 3> LIST_MARKERS = {"- ", "* ", "+ "};
// The curly quotes are whole UTF-8 sequences, so starts_with removes a quote entirely or not at
// all.
constexpr std::array<std::string_view, 5> QUOTE_CHARS = {"\"", "'", "`", "\u201C", "\u201D"};
constexpr std::array<std::string_view, 8> TRAILING_PUNCTUATION = {",", ".", ":", ";", "，", "：", "；", "。"};

// Repeats passes until nothing matches, so a run like "\"'`" goes entirely whatever the array's
// order.
template <size_t N>
std::string_view strip_prefixes(std::string_view s, const std::array<std::string_view, N>& set) {
    for (bool changed = true; changed;) {
        changed = false;
        for (std::string_view p : set) {
            if (s.starts_with(p)) {
                s.remove_prefix(p.size());
                changed = true;
            }
        }
    }
    return s;
}

template <size_t N>
std::string_view strip_suffixes(std::string_view s, const std::array<std::string_view, N>& set) {
    for (bool changed = true; changed;) {
        changed = false;
        for (std::string_view p : set) {
            if (s.ends_with(p)) {
                s.remove_suffix(p.size());
                changed = true;
            }
        }
    }
    return s;
}

// Loops until a pass removes nothing, so "> ## - text" and "## > text" both reduce to "text"; then
// the words are joined and quotes and trailing punctuation stripped, and nullopt lets record_title
// try the next line.
std::optional<std::string> title_candidate(std::string_view line) {
    std::string_view t = text::trim(line);
    for (;;) {
        const std::string_view before = t;
        while (!t.empty() && t.front() == '#') t.remove_prefix(1);
        while (!t.empty() && t.front() == '>') t.remove_prefix(1);
        t = text::trim_start(t);
        for (std::string_view m : LIST_MARKERS) {
            if (t.starts_with(m)) {
                t.remove_prefix(m.size());
                break;
            }
        }
        t = text::trim_start(t);
        // Only removals happen, so equal contents mean the pass changed nothing.
        if (t == before) break;
    }
    const std::string collapsed = text::join_words(t);
    std::string_view c = collapsed;
    c = strip_prefixes(c, QUOTE_CHARS);
    c = strip_suffixes(c, QUOTE_CHARS);
    // Quotes go before punctuation: "\"note.\"" loses its quotes, then its period, leaving "note".
    c = strip_suffixes(c, TRAILING_PUNCTUATION);
    if (c.empty()) return std::nullopt;
    return std::string(c);
}

}  // namespace

// The text is trimmed first, so a single line with a trailing line break stays inline; one test
// passing is enough.
bool needs_block_format(std::string_view content) {
    const std::string_view t = text::trim(content);
    if (t.find('\n') != std::string_view::npos) return true;
    if (text::scalar_count(t) > BLOCK_LENGTH_THRESHOLD) return true;
    const std::string lower = text::ascii_lower(t);
    for (std::string_view k : ERROR_KEYWORDS) {
        if (lower.find(k) != std::string::npos) return true;
    }
    for (std::string_view k : CODE_KEYWORDS) {
        if (lower.find(k) != std::string::npos) return true;
    }
    const auto has = [&](char c) { return t.find(c) != std::string_view::npos; };
    // Catches code without keywords: "x = 1;" has ';' and '=', "{ }" has both braces.
    return (has('{') && has('}')) || (has(';') && has('='));
}

std::optional<std::string> record_title(std::string_view text) {
    for (std::string_view line : text::split_lines(text)) {
        auto candidate = title_candidate(line);
        if (!candidate) continue;
        // Cutting at 24 scalars can leave "word, " at the end, so the blanks and punctuation are
        // stripped again after the cut.
        std::string_view t = text::take_scalars(*candidate, TITLE_LENGTH);
        t = text::trim_end(t);
        t = strip_suffixes(t, TRAILING_PUNCTUATION);
        return std::string(t);
    }
    return std::nullopt;
}

// Duplicates are judged after normalization, so "#a" after " a " is dropped and the first one
// keeps its place.
void push_unique_tag(std::vector<std::string>& tags, std::string_view tag) {
    auto n = normalize_tag(tag);
    if (!n) return;
    if (std::find(tags.begin(), tags.end(), *n) != tags.end()) return;
    tags.push_back(std::move(*n));
}

bool starts_with_clock_time(std::string_view s) {
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    // At least five bytes; "99:99" passes since no range is checked.
    return s.size() >= 5 && digit(s[0]) && digit(s[1]) && s[2] == ':' && digit(s[3]) && digit(s[4]);
}

namespace {

// What follows the "- " of a list item (after any leading white space), or nullopt.
std::optional<std::string_view> list_item_text(std::string_view line) {
    const std::string_view t = text::trim_start(line);
    if (!t.starts_with("- ")) return std::nullopt;
    return t.substr(2);
}

}  // namespace

// "- 09:30 hello" gives time "09:30" and rest "hello"; "- 09:30" gives an empty rest; "- 09:30x"
// and "-  09:30" (two blanks) are rejected.
std::optional<RecordHeader> parse_record_header(std::string_view line) {
    const auto item = list_item_text(line);
    if (!item || !starts_with_clock_time(*item)) return std::nullopt;
    const std::string_view t = *item;
    // Only a plain blank may follow the time; a tab rejects the line.
    if (t.size() > 5 && t[5] != ' ') return std::nullopt;
    return RecordHeader{t.substr(0, 5), t.size() > 5 ? text::trim(t.substr(6)) : std::string_view{}};
}

bool reads_as_record_header(std::string_view line) {
    const auto item = list_item_text(line);
    // The item is trimmed before the time test and nothing after the time is checked, so "-
    // 09:30" and "- 09:30x" both count here.
    return item && starts_with_clock_time(text::trim_start(*item));
}

std::optional<std::string_view> quote_line_text(std::string_view line) {
    const std::string_view t = text::trim_start(line);
    // ">" alone yields an empty but present view; ">text" without the blank is no quote line.
    if (t == ">") return std::string_view{};
    if (t.size() >= 2 && t[0] == '>' && t[1] == ' ') return t.substr(2);
    return std::nullopt;
}

// "** Title **" becomes "Title".
std::string_view trim_stars(std::string_view s) {
    s = text::trim(s);
    while (!s.empty() && s.front() == '*') s.remove_prefix(1);
    while (!s.empty() && s.back() == '*') s.remove_suffix(1);
    return text::trim(s);
}

void append_quote_line(std::string& out, std::string_view text) {
    out += text.empty() ? "  >" : "  > ";
    out += text;
}

// Takes the vector by value and rewrites each element in place.
std::vector<std::string> format_hashtags(std::vector<std::string> tags) {
    for (std::string& t : tags) {
        std::string h;
        h.reserve(t.size() + 1);
        h += '#';
        h += t;
        t = std::move(h);
    }
    return tags;
}

// Header tags are the record's own tags in order, then the source tag, deduplicated. Block form:
// "- 09:30 #a **Title**\n  > line\n  ![[x.png]]\n"; inline form: "- 09:30 #a text ![[x.png]]\n".
std::string format_record(const NoteRecord& record) {
    std::vector<std::string> header_tags;
    for (const std::string& t : record.tags) push_unique_tag(header_tags, t);
    if (auto st = source_tag(record.source_type)) push_unique_tag(header_tags, *st);

    std::string tag_part;
    for (const std::string& t : format_hashtags(std::move(header_tags))) {
        tag_part += ' ';
        tag_part += t;
    }

    const std::string_view c = text::trim(record.content);
    // The title comes from the trimmed content, while needs_block_format does its own trimming of
    // the raw content.
    const auto title = record_title(c);

    std::string out = "- " + record.time + tag_part;
    if (needs_block_format(record.content)) {
        if (title) {
            const std::string_view t = trim_stars(*title);
            out += ' ';
            if (!t.empty()) {
                out += "**";
                out += t;
                out += "**";
            }
        }
        out += '\n';
        // Each line of the untrimmed content with trailing blanks cut; an empty line becomes a
        // bare "  >".
        for (std::string_view line : text::split_lines(record.content)) {
            append_quote_line(out, text::trim_end(line));
            out += '\n';
        }
        for (const std::string& a : record.attachments) {
            out += "  ![[";
            out += a;
            out += "]]\n";
        }
    } else {
        // Empty content still gives a header line, with the embeds, if any, on it.
        if (!c.empty()) {
            out += ' ';
            out += c;
        }
        for (const std::string& a : record.attachments) {
            out += " ![[";
            out += a;
            out += "]]";
        }
        out += '\n';
    }
    return out;
}

}  // namespace fennick
