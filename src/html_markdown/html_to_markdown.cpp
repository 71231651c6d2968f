#include "html_markdown/html_to_markdown.hpp"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "common/text.hpp"
#include "html_markdown/table_layout.hpp"

namespace fennick {

namespace {

// What "&lt;", "&gt;", "&quot;" or "&#39;" at the start of `s` (the text after its "&") stands
// for, with the length of that text; {0, 0} when none is there.
std::pair<char, size_t> later_entity(std::string_view s) {
    if (s.starts_with("lt;")) return {'<', 3};
    if (s.starts_with("gt;")) return {'>', 3};
    if (s.starts_with("quot;")) return {'"', 5};
    if (s.starts_with("#39;")) return {'\'', 4};
    return {0, 0};
}

// Appends what the "&" at `amp` in `text` stands for and returns the position behind it. The six
// entities are replaced as by one pass per entity in the order "&nbsp;", "&amp;", "&lt;", "&gt;",
// "&quot;", "&#39;": entities never overlap, and the only replacement that can start a further
// entity is the "&" of "&amp;", which may start one of the last four with the text behind it
// ("&amp;lt;" ends as "<"). No entity holds a "<", so `text` may run on past the end of a text
// between tags.
size_t append_entity(std::string& out, std::string_view text, size_t amp) {
    std::string_view rest = text.substr(amp + 1);
    size_t pos = amp + 1;
    if (rest.starts_with("nbsp;")) {
        out += ' ';
        return pos + 5;
    }
    if (rest.starts_with("amp;")) {
        rest.remove_prefix(4);
        pos += 4;
    }
    const auto [c, length] = later_entity(rest);
    out += length != 0 ? c : '&';
    return pos + length;
}

void append_decoded(std::string& out, std::string_view text) {
    size_t pos = 0;
    for (size_t amp; (amp = text::find_byte(text, '&', pos)) != std::string_view::npos;) {
        out.append(text.substr(pos, amp - pos));
        pos = append_entity(out, text, amp);
    }
    out.append(text.substr(pos));
}

// The first white-space-separated word of `s` (empty when there is none).
std::string_view first_word(std::string_view s) {
    s = text::trim_start(s);
    size_t pos = 0;
    while (pos < s.size() && text::white_space_length(s, pos) == 0) ++pos;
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

// The target of an opening "a" tag, from the tag's inner text, into `target`; false without one.
bool link_target(std::string_view inner, std::string& target) {
    target.clear();
    const size_t hit = text::find_ascii_ci(inner, "href=");
    if (hit == std::string_view::npos) return false;
    std::string_view rest = text::trim_start(inner.substr(hit + 5));
    if (!rest.empty() && (rest.front() == '"' || rest.front() == '\'')) {
        const size_t close = rest.find(rest.front(), 1);
        if (close == std::string_view::npos) return false;
        append_decoded(target, rest.substr(1, close - 1));
        return true;
    }
    append_decoded(target, first_word(rest));
    target.resize(strip_trailing(target, '/').size());
    return !target.empty();
}

// The link an opening "a" tag left open, closed by the next "</a>".
struct PendingLink {
    bool open = false;
    std::string target;  // kept between links, so its buffer is reused
};

// A heading's or list item's marker whose text has not come yet. Line and paragraph breaks
// between the two ("<li><p>text", "<h1>\ntext", a lone "\r", which a Markdown viewer also takes
// for a line's end) would leave the marker alone on its line, an empty bullet or heading, so they
// are taken out when the text comes. Markup that opens before the text ("<li><b>\nBold",
// "<h2><a href=u>\nTitle") is written at the join, its breaks taken out too, and the join goes
// on behind it; emphasis that closes before any text ("<li><b>\r</b>x") takes its opening marks
// back rather than leave "****" before the text. Spaces on the marker's own line stay as they are.
class PendingMarker {
public:
    void start(const std::string& out) {
        end_ = scanned_ = out.size();
        opened_.clear();
    }
    void drop() { end_ = NONE; }

    // Called after every piece of output: once text follows the marker, joins the two.
    void settle(std::string& out) {
        if (end_ == NONE) return;
        size_t pos = scanned_;
        while (pos < out.size()) {
            const size_t n = text::white_space_length(out, pos);
            if (n == 0) break;
            pos += n;
        }
        scanned_ = pos;
        if (pos == out.size()) return;
        join(out, pos);
        end_ = NONE;
    }

    // Writes markup ("[", "](target)"): at the join while the marker waits for its text.
    template <typename... Pieces>
    void write_markup(std::string& out, const Pieces&... pieces) {
        const bool waiting = end_ != NONE;
        if (waiting) {
            join(out, out.size());
            opened_.push_back({out.size(), end_});
        }
        ((out += pieces), ...);
        if (waiting) end_ = scanned_ = out.size();
    }

    // Writes an emphasis mark ("**", "*"), which opens and closes alike: one that would close the
    // last mark written at the join, with no text between, takes that mark out instead.
    void write_emphasis(std::string& out, std::string_view mark) {
        if (end_ != NONE && !opened_.empty() &&
            std::string_view(out).substr(opened_.back().at, end_ - opened_.back().at) == mark) {
            out.resize(opened_.back().at);
            end_ = scanned_ = opened_.back().end_before;
            opened_.pop_back();
            return;
        }
        write_markup(out, mark);
    }

private:
    // Takes out the white space between the marker (or the markup behind it) and `pos` when it
    // holds a break.
    void join(std::string& out, size_t pos) const {
        const std::string_view gap = std::string_view(out).substr(end_, pos - end_);
        if (text::find_either(gap, '\n', '\r') != std::string_view::npos) out.erase(end_, gap.size());
    }

    struct Opened {
        size_t at;          // where a mark written at the join starts
        size_t end_before;  // end_ before it was written
    };
    static constexpr size_t NONE = std::string::npos;
    size_t end_ = NONE;           // where the marker, or the markup written behind it, ends in the output
    size_t scanned_ = 0;          // the output from end_ up to here is white space
    std::vector<Opened> opened_;  // the marks written at the join, in order
};

// What a scan carries from one tag to the next.
struct InlineState {
    PendingLink link;
    PendingMarker marker;
};

// Names that emit text are at most this long ("strong"); longer ones need not be read.
constexpr size_t LONGEST_TAG_NAME = 6;

void emit_tag(std::string& out, InlineState& state, std::string_view inner) {
    PendingLink& link = state.link;
    // Only the name matters, so trimming the start is enough.
    std::string_view t = text::trim_start(inner);
    const bool closing = !t.empty() && t.front() == '/';
    t = strip_leading(t, '/');
    t = strip_leading(t, '!');
    t = strip_leading(t, '?');
    const std::string_view raw = strip_trailing(first_word(t), '/');
    if (raw.empty() || raw.size() > LONGEST_TAG_NAME) return;
    char lowered[LONGEST_TAG_NAME];
    for (size_t i = 0; i < raw.size() && i < LONGEST_TAG_NAME; ++i) lowered[i] = text::ascii_lower(raw[i]);
    const std::string_view name(lowered, raw.size());

    if (name == "b" || name == "strong") {
        state.marker.write_emphasis(out, "**");
    } else if (name == "i" || name == "em") {
        state.marker.write_emphasis(out, "*");
    } else if (name == "p" || name == "div") {
        out += "\n\n";
    } else if (name == "br") {
        out += '\n';
    } else if (name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6') {
        state.marker.drop();
        out += "\n\n";
        if (!closing) {
            out.append(static_cast<size_t>(name[1] - '0'), '#');
            out += ' ';
            state.marker.start(out);
        }
    } else if (name == "li") {
        state.marker.drop();
        if (!closing) {
            out += "\n- ";
            state.marker.start(out);
        }
    } else if (name == "ul" || name == "ol") {
        if (closing) {
            state.marker.drop();
            out += '\n';
        }
    } else if (name == "a") {
        if (closing) {
            if (link.open) {
                state.marker.write_markup(out, "](", link.target, ')');
                link.open = false;
            }
        } else {
            link.open = link_target(inner, link.target);
            if (link.open) state.marker.write_markup(out, '[');
        }
    }
}

bool table_starts_at(std::string_view html, size_t at) { return text::starts_with_ascii_ci(html.substr(at), "<table"); }

// Appends the Markdown of `html`. With `stop_at_table`, stops at the first "<table", wherever it
// is (inside a tag's text too), and returns its position; otherwise, and without one, npos. One
// forward scan: text up to the next "<" with its entities, then the tag up to the next ">".
size_t append_inline(std::string& out, std::string_view html, bool stop_at_table) {
    InlineState state;
    size_t pos = 0;
    while (true) {
        size_t lt = text::find_either(html, '<', '&', pos);
        while (lt != std::string_view::npos && html[lt] == '&') {
            out.append(html.substr(pos, lt - pos));
            pos = append_entity(out, html, lt);
            state.marker.settle(out);
            lt = text::find_either(html, '<', '&', pos);
        }
        if (lt == std::string_view::npos) {
            out.append(html.substr(pos));
            state.marker.settle(out);
            return std::string_view::npos;
        }
        out.append(html.substr(pos, lt - pos));
        state.marker.settle(out);
        if (stop_at_table && table_starts_at(html, lt)) return lt;
        size_t gt = text::find_either(html, '>', '<', lt + 1);
        while (gt != std::string_view::npos && html[gt] == '<') {
            // A table inside the tag's text: the "<" before it opens no tag, its text is kept.
            if (stop_at_table && table_starts_at(html, gt)) {
                append_decoded(out, html.substr(lt, gt - lt));
                state.marker.settle(out);
                return gt;
            }
            gt = text::find_either(html, '>', '<', gt + 1);
        }
        if (gt == std::string_view::npos) {
            append_decoded(out, html.substr(lt));
            state.marker.settle(out);
            return std::string_view::npos;
        }
        emit_tag(out, state, html.substr(lt + 1, gt - lt - 1));
        state.marker.settle(out);
        pos = gt + 1;
    }
}

// Calls `f` with every line of `s`, trimmed (blank lines as empty ones). A "\r" before a line
// feed needs no care: it is white space, trimmed with the rest.
template <typename F>
void for_each_trimmed_line(std::string_view s, F&& f) {
    size_t start = 0;
    while (start < s.size()) {
        size_t end = text::find_byte(s, '\n', start);
        if (end == std::string_view::npos) end = s.size();
        f(text::trim(s.substr(start, end - start)));
        start = end + 1;
    }
}

// Calls `f` with the text before every element named `name` (from the end of the one before),
// its attribute text (what its opening tag holds behind the name) and its inner text, in
// document order.
template <typename F>
void for_each_element(std::string_view html, std::string_view name, F&& f) {
    const std::string open = std::string("<").append(name);
    const std::string close = std::string("</").append(name).append(">");
    size_t pos = 0;
    while (true) {
        const size_t start = text::find_ascii_ci(html, open, pos);
        if (start == std::string_view::npos) return;
        const size_t attributes = start + open.size();
        const size_t gt = text::find_byte(html, '>', attributes);
        if (gt == std::string_view::npos) return;
        const size_t content = gt + 1;
        const size_t end = text::find_ascii_ci(html, close, content);
        if (end == std::string_view::npos) return;
        f(html.substr(pos, start - pos), html.substr(attributes, gt - attributes), html.substr(content, end - content));
        pos = end + close.size();
    }
}

// Calls `f` with the attribute text and the inner text of every "th" and "td" cell of a row, in
// source order, so that headers stand over their values whichever comes first. A cell ends at the
// first closing tag of its own name; "<th" and "<td" are plain matches, as for any element. Once
// a kind has no closing tag left, only the other one is looked for.
template <typename F>
void for_each_cell(std::string_view row, F&& f) {
    bool closes[2] = {true, true};  // "th", "td": whether a closing tag may still come
    size_t pos = 0;
    while (closes[0] || closes[1]) {
        // The next cell's "<" most often comes right behind the last one's closing tag.
        size_t start = pos < row.size() && row[pos] == '<' ? pos : text::find_byte(row, '<', pos);
        int kind = -1;
        for (; start != std::string_view::npos; start = text::find_byte(row, '<', start + 1)) {
            if (start + 2 >= row.size() || text::ascii_lower(row[start + 1]) != 't') continue;
            const char c = text::ascii_lower(row[start + 2]);
            kind = c == 'h' ? 0 : c == 'd' ? 1 : -1;
            if (kind >= 0 && closes[kind]) break;
        }
        if (start == std::string_view::npos) return;
        const size_t attributes = start + 3;
        const size_t gt = text::find_byte(row, '>', attributes);
        if (gt == std::string_view::npos) return;
        const size_t content = gt + 1;
        const size_t end = text::find_ascii_ci(row, kind == 0 ? "</th>" : "</td>", content);
        if (end == std::string_view::npos) {
            closes[kind] = false;
            pos = attributes;
            continue;
        }
        f(row.substr(attributes, gt - attributes), row.substr(content, end - content));
        pos = end + 5;
    }
}

// Whether `s` opens or closes a row group ("<tbody", "</thead", "<TFOOT ..."): rowspans end there.
bool marks_row_group(std::string_view s) {
    for (size_t lt = text::find_byte(s, '<'); lt != std::string_view::npos; lt = text::find_byte(s, '<', lt + 1)) {
        std::string_view name = s.substr(lt + 1);
        if (!name.empty() && name.front() == '/') name.remove_prefix(1);
        if (text::starts_with_ascii_ci(name, "tbody") || text::starts_with_ascii_ci(name, "thead") ||
            text::starts_with_ascii_ci(name, "tfoot"))
            return true;
    }
    return false;
}

// Appends `text` as one table cell: its non-blank lines trimmed and joined by "<br>", each "|"
// written "\|" ("<br>" holds none, so escaping line by line is the same as escaping the join).
void append_table_cell(std::string& out, std::string_view text) {
    bool first = true;
    for_each_trimmed_line(text, [&](std::string_view line) {
        if (line.empty()) return;
        if (!first) out += "<br>";
        first = false;
        size_t pos = 0;
        for (size_t bar; (bar = text::find_byte(line, '|', pos)) != std::string_view::npos; pos = bar + 1) {
            out.append(line.substr(pos, bar - pos));
            out += "\\|";
        }
        out.append(line.substr(pos));
    });
}

// The cells of a table's kept rows, their texts one after another in one buffer.
struct Cells {
    explicit Cells(size_t table_bytes) : layout(table_bytes) {}

    std::string text;
    std::vector<size_t> cell_ends;  // where each cell's text ends in `text`
    std::string scratch;            // a cell's inline Markdown before it is escaped
    TableLayout layout;

    std::string_view cell(size_t i) const {
        const size_t begin = i == 0 ? 0 : cell_ends[i - 1];
        return std::string_view(text).substr(begin, cell_ends[i] - begin);
    }

    // Calls `f` with the text of every column of kept row `r`, the empty ones included.
    template <typename F>
    void for_each_column(size_t r, F&& f) const {
        layout.for_each_column(r, [&](std::optional<size_t> i) { f(i ? cell(*i) : std::string_view()); });
    }
};

// A cell's Markdown: its inline conversion (in `scratch`), then written as one table cell.
void append_cell_markdown(std::string& out, std::string_view cell_inner, std::string& scratch) {
    scratch.clear();
    append_inline(scratch, cell_inner, false);
    append_table_cell(out, scratch);
}

// Adds a row's cells in source order; a row whose cells are all empty is taken back. Returns
// whether the row was kept.
bool add_row(Cells& cells, std::string_view row_inner) {
    const size_t text_size = cells.text.size();
    const size_t cell_count = cells.cell_ends.size();
    for_each_cell(row_inner, [&](std::string_view attributes, std::string_view inner) {
        append_cell_markdown(cells.text, inner, cells.scratch);
        cells.cell_ends.push_back(cells.text.size());
        cells.layout.add_cell(attributes);
    });
    const bool kept = cells.text.size() != text_size;
    if (!kept) cells.cell_ends.resize(cell_count);
    cells.layout.end_row(kept);
    return kept;
}

void append_pipe_table(std::string& out, std::string_view table) {
    Cells cells(table.size());
    for_each_element(table, "tr", [&](std::string_view before, std::string_view, std::string_view row) {
        if (marks_row_group(before)) cells.layout.start_row_group();
        add_row(cells, row);
    });
    const size_t rows = cells.layout.rows();
    if (rows == 0) return;
    const size_t width = cells.layout.width();

    // The header padded with empty cells up to the width, the other rows as the layout says.
    auto line = [&](size_t r) {
        out += "| ";
        bool first = true;
        cells.for_each_column(r, [&](std::string_view cell) {
            if (!first) out += " | ";
            first = false;
            out += cell;
        });
        out += " |";
    };
    line(0);
    out += "\n| ";
    for (size_t i = 0; i < width; ++i) out += i ? " | ---" : "---";
    out += " |";
    for (size_t r = 1; r < rows; ++r) {
        out += '\n';
        line(r);
    }
}

// Lines trimmed; blank lines at both ends dropped and each run of them kept as one empty line.
// In place: what is written never overtakes what is still to be read, since a kept line's
// separator stands for at least as many line feeds of the source.
void tidy(std::string& s) {
    size_t written = 0;
    bool any = false;
    bool blank_pending = false;
    for_each_trimmed_line(s, [&](std::string_view line) {
        if (line.empty()) {
            blank_pending = any;
            return;
        }
        if (any) {
            s[written++] = '\n';
            if (blank_pending) s[written++] = '\n';
        }
        std::memmove(s.data() + written, line.data(), line.size());
        written += line.size();
        any = true;
        blank_pending = false;
    });
    s.resize(written);
}

}  // namespace

std::string decode_entities(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    append_decoded(out, text);
    return out;
}

std::string escape_table_cell(std::string_view s) {
    std::string out;
    append_table_cell(out, s);
    return out;
}

std::optional<std::vector<std::string>> table_rows_to_cells(std::string_view row_inner) {
    Cells cells(row_inner.size());
    if (!add_row(cells, row_inner)) return std::nullopt;
    std::vector<std::string> out;
    cells.for_each_column(0, [&](std::string_view cell) { out.emplace_back(cell); });
    return out;
}

std::vector<std::string> extract_elements(std::string_view html, std::string_view tag_name) {
    std::vector<std::string> out;
    for_each_element(html, tag_name,
                     [&](std::string_view, std::string_view, std::string_view inner) { out.emplace_back(inner); });
    return out;
}

std::optional<std::string> html_to_markdown(std::string_view html) {
    std::string out;
    out.reserve(html.size());
    size_t pos = 0;
    while (true) {
        const size_t found = append_inline(out, html.substr(pos), true);
        if (found == std::string_view::npos) break;
        const size_t table = pos + found;
        const size_t end = text::find_ascii_ci(html, "</table>", table);
        if (end == std::string_view::npos) {
            append_inline(out, html.substr(table), false);
            break;
        }
        const size_t after = end + 8;
        out += "\n\n";
        append_pipe_table(out, html.substr(table, after - table));
        out += "\n\n";
        pos = after;
    }
    tidy(out);
    if (out.empty()) return std::nullopt;
    return out;
}

}  // namespace fennick
