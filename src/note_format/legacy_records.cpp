/*
 * Rewrites each old-style record (a "- HH:MM" header, a "原文：" line, then quote lines) into the
 * current record form and copies every other line unchanged. normalize_legacy_records finds that
 * shape, and convert builds one header line from its time, tags and title, then re-emits the
 * quotes.
 */
#include "note_format/legacy_records.hpp"

#include <optional>
#include <vector>

#include "common/text.hpp"
#include "note_format/record.hpp"
#include "note_format/tags.hpp"

namespace fennick {
namespace {

// The word must be exactly five bytes, so "09:30" counts but "09:30am" does not.
bool is_time_word(std::string_view w) { return w.size() == 5 && starts_with_clock_time(w); }

// The header's words after "- ", or nullopt when the line is no legacy header.
std::optional<std::vector<std::string_view>> legacy_header_words(std::string_view line) {
    // The "- " must open the line; an indented header is left as it is.
    if (!line.starts_with("- ")) return std::nullopt;
    auto words = text::words(line.substr(2));
    if (words.empty() || !is_time_word(words[0])) return std::nullopt;
    return words;
}

bool is_source_line(std::string_view line) { return text::trim(line) == "原文："; }

void convert(const std::vector<std::string_view>& words, const std::vector<std::string_view>& quotes,
             std::string& out) {
    std::string quoted;
    for (size_t i = 0; i < quotes.size(); ++i) {
        if (i) quoted += '\n';
        quoted += quotes[i];
    }

    std::vector<std::string> tags;
    size_t i = 1;
    // Leading "#" words are tags with every front "#" removed, so "##work" gives "work"; the first
    // other word and all after it form the title.
    for (; i < words.size() && words[i].starts_with("#"); ++i) {
        std::string_view t = words[i];
        while (!t.empty() && t.front() == '#') t.remove_prefix(1);
        tags.emplace_back(t);
    }
    std::string title_source;
    for (size_t j = i; j < words.size(); ++j) {
        if (!title_source.empty()) title_source += ' ';
        title_source += words[j];
    }
    // With no title words, the title is taken from the quoted text, or stays empty.
    if (title_source.empty()) title_source = record_title(quoted).value_or("");

    std::string tag_part;
    // Header tags are merged with keyword tags found in the quoted text.
    for (const std::string& t : format_hashtags(merge_keyword_tags(std::move(tags), quoted))) {
        if (!tag_part.empty()) tag_part += ' ';
        tag_part += t;
    }
    std::string bold;
    if (!title_source.empty()) {
        const std::string_view t = trim_stars(title_source);
        if (!t.empty()) bold = "**" + std::string(t) + "**";
    }

    out += "- ";
    out += words[0];
    if (!tag_part.empty()) {
        out += ' ';
        out += tag_part;
    }
    if (!title_source.empty()) {
        out += ' ';
        out += bold;
    }
    for (std::string_view q : quotes) {
        out += '\n';
        append_quote_line(out, text::trim_end(q));
    }
}

}  // namespace

std::string normalize_legacy_records(std::string_view text) {
    const auto lines = text::split_lines(text);
    std::string out;
    out.reserve(text.size() + 64);
    bool first = true;
    const auto begin_line = [&] {
        if (!first) out += '\n';
        first = false;
    };
    size_t i = 0;
    while (i < lines.size()) {
        // The "原文：" line must sit right below the header with at least one line after it; with no
        // quote line right after it, all three lines are copied unchanged.
        if (i + 2 < lines.size() && is_source_line(lines[i + 1])) {
            if (auto words = legacy_header_words(lines[i])) {
                std::vector<std::string_view> quotes;
                size_t j = i + 2;
                for (; j < lines.size(); ++j) {
                    auto q = quote_line_text(lines[j]);
                    if (!q) break;
                    quotes.push_back(*q);
                }
                if (!quotes.empty()) {
                    begin_line();
                    convert(*words, quotes, out);
                    // Resumes after the last quote taken, so no line is written twice.
                    i = j;
                    continue;
                }
            }
        }
        begin_line();
        out += lines[i];
        ++i;
    }
    return out;
}

}  // namespace fennick
