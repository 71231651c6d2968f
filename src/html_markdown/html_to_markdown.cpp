#include "html_markdown/html_to_markdown.hpp"

#include <algorithm>
#include <array>

#include "common/text.hpp"

namespace fennick {

namespace {

// One pass per entity, in this order: "&amp;lt;" must end as "<".
constexpr std::array<std::pair<std::string_view, std::string_view>, 6> entities{{
    {"&nbsp;", " "},
    {"&amp;", "&"},
    {"&lt;", "<"},
    {"&gt;", ">"},
    {"&quot;", "\""},
    {"&#39;", "'"},
}};

void append_decoded(std::string& out, std::string_view text) {
    if (text.find('&') == std::string_view::npos) {
        out.append(text);
        return;
    }
    out.append(decode_entities(text));
}

// The first white-space-separated word of `s` (empty when there is none).
std::string_view first_word(std::string_view s) {
    s = text::trim_start(s);
    size_t pos = 0;
    while (pos < s.size()) {
        size_t next = pos;
        if (text::is_white_space(text::decode_next(s, next))) break;
        pos = next;
    }
    return s.substr(0, pos);
}

std::string_view strip_leading(std::string_view s, char c) {
    while (!s.empty() && s.front() == c) s.remove_prefix(1);
    return s;
}

std::string_view strip_trailing(std::string_view s, char c) {
    while (!s.empty() && s.back() == c) s.remove_suffix(1);
    return s;
}

// The target of an opening "a" tag, from the tag's inner text.
std::optional<std::string> link_target(std::string_view inner) {
    const std::string lower = text::ascii_lower(inner);
    const size_t hit = lower.find("href=");
    if (hit == std::string::npos) return std::nullopt;
    std::string_view rest = text::trim_start(inner.substr(hit + 5));
    if (!rest.empty() && (rest.front() == '"' || rest.front() == '\'')) {
        const size_t close = rest.find(rest.front(), 1);
        if (close == std::string_view::npos) return std::nullopt;
        return decode_entities(rest.substr(1, close - 1));
    }
    const std::string decoded = decode_entities(first_word(rest));
    const std::string_view target = strip_trailing(decoded, '/');
    if (target.empty()) return std::nullopt;
    return std::string(target);
}

void emit_tag(std::string& out, std::optional<std::string>& pending_link, std::string_view inner) {
    std::string_view t = text::trim(inner);
    const bool closing = !t.empty() && t.front() == '/';
    t = strip_leading(t, '/');
    t = strip_leading(t, '!');
    t = strip_leading(t, '?');
    t = text::trim(t);
    const std::string name = text::ascii_lower(strip_trailing(first_word(t), '/'));
    if (name.empty()) return;

    if (name == "b" || name == "strong") {
        out += "**";
    } else if (name == "i" || name == "em") {
        out += "*";
    } else if (name == "p" || name == "div") {
        out += "\n\n";
    } else if (name == "br") {
        out += "\n";
    } else if (name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6') {
        out += "\n\n";
        if (!closing) {
            out.append(static_cast<size_t>(name[1] - '0'), '#');
            out += ' ';
        }
    } else if (name == "li") {
        if (!closing) out += "\n- ";
    } else if (name == "ul" || name == "ol") {
        if (closing) out += "\n";
    } else if (name == "a") {
        if (closing) {
            if (pending_link) {
                out += "](";
                out += *pending_link;
                out += ")";
                pending_link.reset();
            }
        } else {
            pending_link = link_target(inner);
            if (pending_link) out += "[";
        }
    }
}

// Lines trimmed; blank lines at both ends dropped and runs of them kept as one empty line.
std::string tidy(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    bool blank_pending = false;
    bool any = false;
    for (std::string_view line : text::split_lines(s)) {
        line = text::trim(line);
        if (line.empty()) {
            blank_pending = any;
            continue;
        }
        if (any) out += blank_pending ? "\n\n" : "\n";
        out.append(line);
        any = true;
        blank_pending = false;
    }
    return out;
}

std::string pipe_table(std::string_view table) {
    std::vector<std::vector<std::string>> rows;
    for (const std::string& row : extract_elements(table, "tr")) {
        if (auto cells = table_rows_to_cells(row)) rows.push_back(std::move(*cells));
    }
    if (rows.empty()) return {};
    size_t width = 0;
    for (const auto& r : rows) width = std::max(width, r.size());
    for (auto& r : rows) r.resize(width);

    std::string out;
    auto line = [&](const std::vector<std::string>& cells) {
        out += "| ";
        for (size_t i = 0; i < cells.size(); ++i) {
            if (i) out += " | ";
            out += cells[i];
        }
        out += " |";
    };
    line(rows.front());
    out += '\n';
    line(std::vector<std::string>(width, "---"));
    for (size_t i = 1; i < rows.size(); ++i) {
        out += '\n';
        line(rows[i]);
    }
    return out;
}

}  // namespace

std::string decode_entities(std::string_view text) {
    std::string out(text);
    for (const auto& [from, to] : entities) {
        if (out.find(from) != std::string::npos) out = text::replace_all(out, from, to);
    }
    return out;
}

std::vector<std::string> nonblank_trimmed_lines(std::string_view s) {
    std::vector<std::string> out;
    for (std::string_view line : text::split_lines(s)) {
        line = text::trim(line);
        if (!line.empty()) out.emplace_back(line);
    }
    return out;
}

std::string escape_table_cell(std::string_view s) {
    std::string joined;
    bool first = true;
    for (const std::string& line : nonblank_trimmed_lines(s)) {
        if (!first) joined += "<br>";
        joined += line;
        first = false;
    }
    return text::replace_all(joined, "|", "\\|");
}

std::string table_cell_to_markdown(std::string_view cell_inner) {
    return escape_table_cell(inline_html_to_markdown(cell_inner));
}

std::optional<std::vector<std::string>> table_rows_to_cells(std::string_view row_inner) {
    std::vector<std::string> cells;
    bool any_text = false;
    for (std::string_view tag : {std::string_view("th"), std::string_view("td")}) {
        for (const std::string& inner : extract_elements(row_inner, tag)) {
            cells.push_back(table_cell_to_markdown(inner));
            any_text = any_text || !cells.back().empty();
        }
    }
    if (!any_text) return std::nullopt;
    return cells;
}

std::vector<std::string> extract_elements(std::string_view html, std::string_view tag_name) {
    std::vector<std::string> out;
    const std::string lower = text::ascii_lower(html);
    const std::string name = text::ascii_lower(tag_name);
    const std::string open = std::string("<").append(name);
    const std::string close = std::string("</").append(name).append(">");
    size_t pos = 0;
    while (true) {
        const size_t start = lower.find(open, pos);
        if (start == std::string::npos) break;
        const size_t gt = lower.find('>', start + open.size());
        if (gt == std::string::npos) break;
        const size_t content = gt + 1;
        const size_t end = lower.find(close, content);
        if (end == std::string::npos) break;
        out.emplace_back(html.substr(content, end - content));
        pos = end + close.size();
    }
    return out;
}

std::string inline_html_to_markdown(std::string_view html) {
    std::string out;
    out.reserve(html.size());
    std::optional<std::string> pending_link;
    size_t pos = 0;
    while (pos < html.size()) {
        const size_t lt = html.find('<', pos);
        if (lt == std::string_view::npos) {
            append_decoded(out, html.substr(pos));
            break;
        }
        append_decoded(out, html.substr(pos, lt - pos));
        const size_t gt = html.find('>', lt + 1);
        if (gt == std::string_view::npos) {
            append_decoded(out, html.substr(lt));
            break;
        }
        emit_tag(out, pending_link, html.substr(lt + 1, gt - lt - 1));
        pos = gt + 1;
    }
    return out;
}

std::optional<std::string> html_to_markdown(std::string_view html) {
    const std::string lower = text::ascii_lower(html);
    std::string out;
    size_t pos = 0;
    while (true) {
        const size_t table = lower.find("<table", pos);
        if (table == std::string::npos) {
            out += inline_html_to_markdown(html.substr(pos));
            break;
        }
        out += inline_html_to_markdown(html.substr(pos, table - pos));
        const size_t end = lower.find("</table>", table);
        if (end == std::string::npos) {
            out += inline_html_to_markdown(html.substr(table));
            break;
        }
        const size_t after = end + 8;
        out += "\n\n";
        out += pipe_table(html.substr(table, after - table));
        out += "\n\n";
        pos = after;
    }
    std::string cleaned = tidy(out);
    if (cleaned.empty()) return std::nullopt;
    return cleaned;
}

}  // namespace fennick
