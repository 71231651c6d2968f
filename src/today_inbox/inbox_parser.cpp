#include "today_inbox/inbox_parser.hpp"

#include <algorithm>
#include <cstdio>

#include "common/text.hpp"
#include "storage/legacy_records.hpp"
#include "storage/siphash.hpp"
#include "storage/summary_blocks.hpp"

namespace fennick {
namespace {

constexpr size_t TITLE_LIMIT = 32;
constexpr size_t PREVIEW_LIMIT = 96;
constexpr std::string_view ELLIPSIS = "…";

std::string_view strip_stars(std::string_view s) {
    while (!s.empty() && s.front() == '*') s.remove_prefix(1);
    while (!s.empty() && s.back() == '*') s.remove_suffix(1);
    return s;
}

std::string join_words(std::string_view s) {
    std::string out;
    for (std::string_view w : text::words(s)) {
        if (!out.empty()) out += ' ';
        out += w;
    }
    return out;
}

std::string limit_scalars(std::string s, size_t limit) {
    const std::string_view head = text::take_scalars(s, limit);
    if (head.size() == s.size()) return s;
    std::string out(head);
    out += ELLIPSIS;
    return out;
}

std::string hex16(uint64_t v) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out(16, '0');
    for (int i = 15; i >= 0; --i, v >>= 4) out[static_cast<size_t>(i)] = digits[v & 0xF];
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

void collect_embeds(std::string_view s, std::vector<InboxAttachment>& out) {
    size_t pos = 0;
    for (;;) {
        const size_t open = s.find("![[", pos);
        if (open == std::string_view::npos) return;
        const size_t close = s.find("]]", open + 3);
        if (close == std::string_view::npos) return;
        add_path(out, s.substr(open + 3, close - open - 3));
        pos = close + 2;
    }
}

void collect_links(std::string_view s, std::vector<InboxAttachment>& out) {
    size_t pos = 0;
    for (;;) {
        const size_t open = s.find("](", pos);
        if (open == std::string_view::npos) return;
        const size_t close = s.find(')', open + 2);
        if (close == std::string_view::npos) return;
        add_path(out, s.substr(open + 2, close - open - 2));
        pos = close + 1;
    }
}

// The text of a body line, or nullopt when the line is none.
std::optional<std::string_view> body_line(std::string_view line) {
    const std::string_view t = text::trim_start(line);
    if (t == ">") return std::string_view{};
    if (t.size() >= 2 && t[0] == '>' && t[1] == ' ') return t.substr(2);
    return std::nullopt;
}

struct RawRecord {
    RecordHeader header;
    std::vector<std::string_view> body;
    std::vector<std::string_view> embed_lines;  // lines of the record that start with an embed
};

InboxRecord build_record(const RawRecord& raw) {
    InboxRecord r;
    const std::string_view rest = raw.header.rest;
    r.time = std::string(raw.header.time);
    r.tags = extract_hashtags(rest);

    std::string title_words;
    for (std::string_view w : words_without_hashtags(rest)) {
        if (!title_words.empty()) title_words += ' ';
        title_words += w;
    }
    std::string joined;
    for (size_t i = 0; i < raw.body.size(); ++i) {
        if (i) joined += '\n';
        joined += raw.body[i];
    }

    std::string id_source;
    id_source.reserve(raw.header.time.size() + rest.size() + joined.size() + 2);
    id_source += raw.header.time;
    id_source += '\n';
    id_source += rest;
    id_source += '\n';
    id_source += joined;
    id_source += '\xff';
    r.id = hex16(siphash13(id_source));
    id_source.pop_back();

    collect_embeds(id_source, r.attachments);
    // The block form writes a record's embeds on lines of their own below its quote lines.
    for (std::string_view line : raw.embed_lines) collect_embeds(line, r.attachments);
    collect_links(id_source, r.attachments);

    const bool has_body = !raw.body.empty();
    r.body = has_body ? strip_embeds(joined) : strip_embeds(text::trim(strip_stars(text::trim(title_words))));

    auto title = title_from_text(strip_embeds(title_words));
    if (!title) {
        const std::string_view b = text::trim(r.body);
        if (!b.empty()) title = title_from_text(b);
    }
    if (!title) title = r.attachments.empty() ? std::string("未命名记录") : std::string("图片附件");
    r.title = std::move(*title);

    r.preview = limit_scalars(join_words(r.body), PREVIEW_LIMIT);
    r.is_long = has_body;
    r.has_attachment = !r.attachments.empty();
    return r;
}

}  // namespace

std::optional<RecordHeader> parse_record_header(std::string_view line) {
    const std::string_view t = text::trim_start(line);
    if (t.size() < 7 || t[0] != '-' || t[1] != ' ') return std::nullopt;
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (!digit(t[2]) || !digit(t[3]) || t[4] != ':' || !digit(t[5]) || !digit(t[6])) return std::nullopt;
    if (t.size() > 7 && t[7] != ' ') return std::nullopt;
    return RecordHeader{t.substr(2, 5), t.size() > 7 ? text::trim(t.substr(8)) : std::string_view{}};
}

std::vector<std::string> extract_hashtags(std::string_view header_rest) {
    std::vector<std::string> tags;
    for (std::string_view w : text::words(header_rest)) {
        if (w.size() > 1 && w[0] == '#') tags.emplace_back(w.substr(1));
    }
    return tags;
}

std::vector<std::string_view> words_without_hashtags(std::string_view header_rest) {
    std::vector<std::string_view> out;
    for (std::string_view w : text::words(header_rest)) {
        if (w[0] != '#') out.push_back(w);
    }
    return out;
}

std::string collapse_whitespace(std::string_view line) { return join_words(line); }

std::string strip_embeds(std::string_view s) {
    std::string no_embeds;
    no_embeds.reserve(s.size());
    for (size_t pos = 0;;) {
        const size_t open = s.find("![[", pos);
        const size_t close = open == std::string_view::npos ? open : s.find("]]", open + 3);
        if (close == std::string_view::npos) {
            no_embeds.append(s.substr(pos));
            break;
        }
        no_embeds.append(s.substr(pos, open - pos));
        pos = close + 2;
    }
    std::string no_images;
    no_images.reserve(no_embeds.size());
    const std::string_view t = no_embeds;
    for (size_t pos = 0;;) {
        const size_t bang = t.find("![", pos);
        const size_t mid = bang == std::string_view::npos ? bang : t.find("](", bang + 2);
        const size_t close = mid == std::string_view::npos ? mid : t.find(')', mid + 2);
        if (close == std::string_view::npos) {
            no_images.append(t.substr(pos));
            break;
        }
        no_images.append(t.substr(pos, bang - pos));
        pos = close + 1;
    }
    std::string out;
    out.reserve(no_images.size());
    bool first = true;
    for (std::string_view line : text::split_lines(no_images)) {
        if (!first) out += '\n';
        first = false;
        for (std::string_view w : text::words(line)) {
            if (!out.empty() && out.back() != '\n') out += ' ';
            out += w;
        }
    }
    return std::string(text::trim(out));
}

std::optional<std::string> title_from_text(std::string_view s) {
    const std::string joined = join_words(text::trim(strip_stars(text::trim(s))));
    if (joined.empty()) return std::nullopt;
    return limit_scalars(joined, TITLE_LIMIT);
}

std::string record_id(std::string_view time, std::string_view header_rest, std::string_view body) {
    std::string source;
    source.reserve(time.size() + header_rest.size() + body.size() + 3);
    source += time;
    source += '\n';
    source += header_rest;
    source += '\n';
    source += body;
    source += '\xff';
    return hex16(siphash13(source));
}

std::vector<InboxRecord> parse_today_records(std::string_view note_text) {
    const std::string cleaned = normalize_legacy_records(remove_summary_blocks(note_text));
    std::vector<RawRecord> raws;
    for (std::string_view line : text::split_lines(cleaned)) {
        if (auto header = parse_record_header(line)) {
            raws.push_back(RawRecord{*header, {}, {}});
            continue;
        }
        if (raws.empty()) continue;
        if (auto b = body_line(line)) {
            raws.back().body.push_back(*b);
        } else if (text::starts_with(text::trim_start(line), "![[")) {
            raws.back().embed_lines.push_back(line);
        }
    }
    std::vector<InboxRecord> records;
    records.reserve(raws.size());
    for (auto it = raws.rbegin(); it != raws.rend(); ++it) records.push_back(build_record(*it));
    return records;
}

}  // namespace fennick
