#include "today_inbox/inbox_parser.hpp"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <span>

#include "common/siphash.hpp"
#include "common/text.hpp"
#include "note_format/record.hpp"

namespace fennick {
namespace {

constexpr size_t TITLE_LIMIT = 32;
constexpr size_t PREVIEW_LIMIT = 96;
constexpr std::string_view ELLIPSIS = "…";

std::string hex16(uint64_t v) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out(16, '0');
    for (int i = 15; i >= 0; --i, v >>= 4) out[static_cast<size_t>(i)] = digits[v & 0xF];
    return out;
}

// The words of `text` on one line, at most `limit` characters and "…" when longer; stops joining
// as soon as the limit is passed.
std::string words_limited(std::string_view text, size_t limit) {
    std::string out;
    out.reserve(std::min(text.size(), limit * 4 + 4));
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    size_t pos = 0, scalars = 0;
    bool gap = false;
    while (pos < n) {
        if (const size_t w = text::white_space_length(text, pos)) {
            pos += w;
            gap = !out.empty();
            continue;
        }
        if (gap) {
            if (scalars == limit) {  // the blank would be the first character beyond it
                out += ELLIPSIS;
                return out;
            }
            out += ' ';
            ++scalars;
            gap = false;
        }
        const size_t start = pos;
        for (; pos < n; ++pos) {
            const unsigned char c = p[pos];
            if (text::white_space_length(text, pos)) break;
            if ((c & 0xC0) != 0x80 && scalars++ == limit) {  // a character beyond the limit
                out.append(text.substr(start, pos - start));
                out += ELLIPSIS;
                return out;
            }
        }
        out.append(text.substr(start, pos - start));
    }
    return out;
}

// words_limited for text whose only white space is single blanks between words and runs of "\n"
// between lines (what strip_embeds and joined title words give): a copy with the runs as blanks.
std::string canonical_limited(std::string_view text, size_t limit) {
    std::string out;
    out.reserve(std::min(text.size(), limit * 4 + 4));
    size_t scalars = 0, pos = 0;
    while (pos < text.size()) {
        if (text[pos] == '\n') {
            while (pos < text.size() && text[pos] == '\n') ++pos;
            if (pos == text.size() || out.empty()) continue;
            if (scalars == limit) {
                out += ELLIPSIS;
                return out;
            }
            out += ' ';
            ++scalars;
            continue;
        }
        const size_t end = std::min(text.find('\n', pos), text.size());
        const std::string_view line = text.substr(pos, end - pos);
        const size_t count = text::scalar_count(line);
        if (scalars + count <= limit) {
            out += line;
            scalars += count;
            pos = end;
            continue;
        }
        out += text::take_scalars(line, limit - scalars);
        out += ELLIPSIS;
        return out;
    }
    return out;
}

std::optional<std::string> canonical_title(std::string_view text) {
    std::string out = canonical_limited(trim_stars(text), TITLE_LIMIT);
    if (out.empty()) return std::nullopt;
    return out;
}

// An embed's or link's inner text as a path: cut at "|", trimmed, "\" as "/".
void add_path(std::vector<InboxAttachment>& out, std::string_view inner) {
    inner = inner.substr(0, inner.find('|'));
    inner = text::trim(inner);
    if (inner.empty()) return;
    std::string path(inner);
    std::replace(path.begin(), path.end(), '\\', '/');
    for (const auto& a : out) {
        if (a.obsidian_path == path) return;
    }
    out.push_back(InboxAttachment{std::move(path), std::nullopt});
}

struct Marks {
    std::string_view open, close;
};
constexpr Marks EMBED{"![[", "]]"};
constexpr Marks LINK{"](", ")"};

// The text between each opening and the first close after it, as a path; an opening without a
// close ends the search.
void collect_paths(std::string_view s, Marks marks, std::vector<InboxAttachment>& out) {
    for (size_t pos = 0;;) {
        const size_t open = s.find(marks.open, pos);
        if (open == std::string_view::npos) return;
        const size_t inner = open + marks.open.size();
        const size_t close = s.find(marks.close, inner);
        if (close == std::string_view::npos) return;
        add_path(out, s.substr(inner, close - inner));
        pos = close + marks.close.size();
    }
}

// A record's id source: its time, "\n", its header rest, "\n", and its body lines joined with
// "\n", the body last.
struct IdSource {
    std::string text;
    size_t body_at = 0;

    std::string_view body() const { return std::string_view(text).substr(body_at); }
    // SipHash-1-3 (zero key) of the text and a 0xFF byte, as 16 hex digits.
    std::string id() {
        text += '\xff';
        std::string id = hex16(siphash13(text));
        text.pop_back();
        return id;
    }
};

IdSource id_source(std::string_view time, std::string_view rest, std::span<const std::string_view> body) {
    IdSource s;
    size_t body_bytes = 0;
    for (std::string_view line : body) body_bytes += line.size() + 1;
    s.text.reserve(time.size() + rest.size() + body_bytes + 3);
    s.text += time;
    s.text += '\n';
    s.text += rest;
    s.text += '\n';
    s.body_at = s.text.size();
    for (size_t i = 0; i < body.size(); ++i) {
        if (i) s.text += '\n';
        s.text += body[i];
    }
    return s;
}

InboxRecord build_record(const NoteRecords::Record& raw) {
    InboxRecord r;
    const std::string_view rest = raw.header.rest;
    r.time = std::string(raw.header.time);

    // Tags and title words in one pass over the header rest.
    std::string title_words;
    title_words.reserve(rest.size());
    r.tags.reserve(4);
    text::for_each_word(rest, [&](std::string_view w) {
        if (w[0] == '#') {
            if (w.size() > 1) r.tags.emplace_back(w.substr(1));
            return;
        }
        if (!title_words.empty()) title_words += ' ';
        title_words += w;
    });

    IdSource source = id_source(raw.header.time, rest, raw.body);
    r.id = source.id();
    const std::string_view joined = source.body();

    collect_paths(source.text, EMBED, r.attachments);
    // The block form writes a record's embeds on lines of their own below its quote lines.
    for (std::string_view line : raw.embed_lines) collect_paths(line, EMBED, r.attachments);
    collect_paths(source.text, LINK, r.attachments);

    // The title words are already collapsed to single blanks: without "![" the display form is
    // the text itself.
    const bool plain_words = title_words.find("![") == std::string::npos;
    const bool has_body = !raw.body.empty();
    if (has_body) {
        r.body = strip_embeds(joined);
    } else {
        const std::string_view source = trim_stars(title_words);
        r.body = plain_words ? std::string(source) : strip_embeds(source);
    }

    auto title = canonical_title(plain_words ? title_words : strip_embeds(title_words));
    if (!title) {
        const std::string_view b = text::trim(r.body);
        if (!b.empty()) title = canonical_title(b);
    }
    if (!title) title = r.attachments.empty() ? std::string("未命名记录") : std::string("图片附件");
    r.title = std::move(*title);

    r.preview = canonical_limited(r.body, PREVIEW_LIMIT);
    r.is_long = has_body;
    r.has_attachment = !r.attachments.empty();
    return r;
}

}  // namespace

std::vector<std::string> extract_hashtags(std::string_view header_rest) {
    std::vector<std::string> tags;
    text::for_each_word(header_rest, [&](std::string_view w) {
        if (w.size() > 1 && w[0] == '#') tags.emplace_back(w.substr(1));
    });
    return tags;
}

std::vector<std::string_view> words_without_hashtags(std::string_view header_rest) {
    std::vector<std::string_view> out;
    text::for_each_word(header_rest, [&](std::string_view w) {
        if (w[0] != '#') out.push_back(w);
    });
    return out;
}

std::string collapse_whitespace(std::string_view line) { return text::join_words(line); }

namespace {

// Copies `s` without its embeds ("![[" to "]]") into `out`.
void remove_embeds(std::string_view s, std::string& out) {
    for (size_t pos = 0;;) {
        const size_t open = s.find(EMBED.open, pos);
        const size_t close = open == std::string_view::npos ? open : s.find(EMBED.close, open + EMBED.open.size());
        if (close == std::string_view::npos) {
            out.append(s.substr(pos));
            return;
        }
        out.append(s.substr(pos, open - pos));
        pos = close + EMBED.close.size();
    }
}

// Copies `s` without its image links ("![" to the ")" after the next "](") into `out`.
void remove_image_links(std::string_view s, std::string& out) {
    for (size_t pos = 0;;) {
        const size_t bang = s.find("![", pos);
        const size_t mid = bang == std::string_view::npos ? bang : s.find("](", bang + 2);
        const size_t close = mid == std::string_view::npos ? mid : s.find(')', mid + 2);
        if (close == std::string_view::npos) {
            out.append(s.substr(pos));
            return;
        }
        out.append(s.substr(pos, bang - pos));
        pos = close + 1;
    }
}

}  // namespace

std::string strip_embeds(std::string_view s) {
    std::string no_embeds, no_images;
    std::string_view t = s;
    if (t.find("![") != std::string_view::npos) {  // both removals start with "!["
        no_embeds.reserve(t.size());
        remove_embeds(t, no_embeds);
        no_images.reserve(no_embeds.size());
        remove_image_links(no_embeds, no_images);
        t = no_images;
    }
    // Each line's white space collapsed; blank lines stay as empty lines.
    std::string out;
    out.reserve(t.size());
    size_t start = 0;
    for (;;) {
        const size_t nl = t.find('\n', start);
        std::string_view line = t.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
        if (!line.empty() && line.back() == '\r' && nl != std::string_view::npos) line.remove_suffix(1);
        if (start != 0) out += '\n';
        text::append_joined_words(out, line);
        if (nl == std::string_view::npos || nl + 1 == t.size()) break;
        start = nl + 1;
    }
    const std::string_view trimmed = text::trim(out);
    if (trimmed.size() == out.size()) return out;
    return std::string(trimmed);
}

std::optional<std::string> title_from_text(std::string_view s) {
    std::string out = words_limited(trim_stars(s), TITLE_LIMIT);
    if (out.empty()) return std::nullopt;
    return out;
}

std::string inbox_record_id(std::string_view time, std::string_view header_rest, std::string_view body) {
    const std::string_view lines[] = {body};
    return id_source(time, header_rest, lines).id();
}

InboxRecord TodayRecords::build(size_t i) const { return build_record(records_[records_.size() - 1 - i]); }

std::vector<InboxRecord> parse_today_records(std::string_view note_text) {
    const TodayRecords found(note_text);
    std::vector<InboxRecord> records;
    records.reserve(found.size());
    for (size_t i = 0; i < found.size(); ++i) records.push_back(found.build(i));
    return records;
}

}  // namespace fennick
