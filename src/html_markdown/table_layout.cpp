#include "html_markdown/table_layout.hpp"

#include <algorithm>

#include "common/text.hpp"

namespace fennick {

namespace {

bool is_ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Calls `f` with the name and value of every attribute in the attribute text of a tag, read as
// HTML reads them (an attribute without a value has an empty one).
template <typename F>
void for_each_attribute(std::string_view attributes, F&& f) {
    size_t pos = 0;
    const auto skip_space = [&] {
        while (pos < attributes.size() && is_ascii_space(attributes[pos])) ++pos;
    };
    while (true) {
        while (pos < attributes.size() && (is_ascii_space(attributes[pos]) || attributes[pos] == '/')) ++pos;
        if (pos == attributes.size()) return;
        const size_t name_start = pos++;  // a name may begin with "=" or a quote
        while (pos < attributes.size() && !is_ascii_space(attributes[pos]) && attributes[pos] != '/' &&
               attributes[pos] != '=')
            ++pos;
        const std::string_view name = attributes.substr(name_start, pos - name_start);
        std::string_view value;
        skip_space();
        if (pos < attributes.size() && attributes[pos] == '=') {
            ++pos;
            skip_space();
            const size_t value_start = pos;
            if (pos < attributes.size() && (attributes[pos] == '"' || attributes[pos] == '\'')) {
                const size_t close = attributes.find(attributes[pos], pos + 1);
                const size_t end = close == std::string_view::npos ? attributes.size() : close;
                value = attributes.substr(value_start + 1, end - value_start - 1);
                pos = end == attributes.size() ? end : end + 1;
            } else {
                while (pos < attributes.size() && !is_ascii_space(attributes[pos])) ++pos;
                value = attributes.substr(value_start, pos - value_start);
            }
        }
        f(name, value);
    }
}

// A value read as HTML reads a non-negative integer (white space, an optional "+", the digits up
// to the first other character), held at `limit`; nullopt without digits.
std::optional<size_t> non_negative_integer(std::string_view value, size_t limit) {
    size_t pos = 0;
    while (pos < value.size() && is_ascii_space(value[pos])) ++pos;
    if (pos < value.size() && value[pos] == '+') ++pos;
    if (pos == value.size() || value[pos] < '0' || value[pos] > '9') return std::nullopt;
    size_t n = 0;
    for (; pos < value.size() && value[pos] >= '0' && value[pos] <= '9'; ++pos)
        n = std::min(limit, n * 10 + static_cast<size_t>(value[pos] - '0'));
    return n;
}

// Browsers' limits of a cell's spans.
constexpr size_t MAX_COLSPAN = 1000;
constexpr size_t MAX_ROWSPAN = 65534;

struct Spans {
    size_t columns = 1;
    size_t rows = 1;
};

// Whether "span" (ASCII case-insensitive) is in the text, found by its "a": most cells have no
// span, and reading their every attribute would cost more than the rest of the cell.
bool mentions_span(std::string_view s) {
    for (size_t a = text::find_either(s, 'a', 'A', 2); a != std::string_view::npos;
         a = text::find_either(s, 'a', 'A', a + 1)) {
        if (text::starts_with_ascii_ci(s.substr(a - 2), "span")) return true;
    }
    return false;
}

// A cell's spans by its first "colspan" and "rowspan" attributes: a colspan of 0 or one that is
// no number is 1, a rowspan of 0 runs to the end of the table.
Spans cell_spans(std::string_view attributes) {
    Spans spans;
    if (!mentions_span(attributes)) return spans;
    bool columns_read = false, rows_read = false;
    for_each_attribute(attributes, [&](std::string_view name, std::string_view value) {
        if (name.size() != 7) return;  // both names are 7 letters long
        if (!columns_read && text::starts_with_ascii_ci(name, "colspan")) {
            columns_read = true;
            spans.columns = std::max<size_t>(1, non_negative_integer(value, MAX_COLSPAN).value_or(1));
        } else if (!rows_read && text::starts_with_ascii_ci(name, "rowspan")) {
            rows_read = true;
            spans.rows = non_negative_integer(value, MAX_ROWSPAN).value_or(1);
            if (spans.rows == 0) spans.rows = MAX_ROWSPAN;
        }
    });
    return spans;
}

}  // namespace

TableLayout::TableLayout(size_t table_bytes) : budget_(table_bytes + MAX_COLSPAN), work_left_(budget_) {}

void TableLayout::add_cell(std::string_view attributes) {
    const size_t i = cells_++;
    if (!followed_) return;
    const size_t row_begin = row_ends_.empty() ? 0 : row_ends_.back();
    while (col_ < covered_until_.size() && covered_until_[col_] > row_) {
        ++col_;
        if (!spend(1)) return;
    }
    const auto [colspan, rowspan] = cell_spans(attributes);
    if (columns_.empty() && col_ != i - row_begin) {
        // The first cell off its place in its row: from here on every cell's column is kept.
        columns_.reserve(i + 1);
        size_t begin = 0;
        for (size_t end : row_ends_) {
            for (size_t k = begin; k < end; ++k) columns_.push_back(k - begin);
            begin = end;
        }
        for (size_t k = begin; k < i; ++k) columns_.push_back(k - begin);
    }
    if (!columns_.empty()) columns_.push_back(col_);
    if (rowspan > 1) {
        if (covered_until_.size() < col_ + colspan) {
            if (!spend(col_ + colspan - covered_until_.size())) return;
            covered_until_.resize(col_ + colspan, 0);
        }
        for (size_t k = col_; k < col_ + colspan; ++k) covered_until_[k] = std::max(covered_until_[k], row_ + rowspan);
    }
    if (!spend(colspan - 1)) return;
    col_ += colspan;
}

void TableLayout::end_row(bool kept) {
    const size_t row_begin = row_ends_.empty() ? 0 : row_ends_.back();
    if (kept) {
        row_ends_.push_back(cells_);
        plain_width_ = std::max(plain_width_, cells_ - row_begin);
        if (followed_) span_width_ = std::max(span_width_, col_);
    } else {
        cells_ = row_begin;
        if (!columns_.empty()) columns_.resize(cells_);
    }
    ++row_;
    col_ = 0;
}

bool TableLayout::spend(size_t n) {
    if (n <= work_left_) {
        work_left_ -= n;
        return true;
    }
    give_up_spans();
    return false;
}

void TableLayout::give_up_spans() {
    followed_ = false;
    columns_ = {};
    covered_until_ = {};
}

}  // namespace fennick
