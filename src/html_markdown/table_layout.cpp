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

// Whether an attribute whose name ends in "span" (ASCII case-insensitive) is given a value, found
// by its "=": most cells have no span, and reading their every attribute would cost more than the
// rest of the cell. A span without a value is 1.
bool mentions_span(std::string_view s) {
    for (size_t eq = text::find_byte(s, '='); eq != std::string_view::npos; eq = text::find_byte(s, '=', eq + 1)) {
        size_t name_end = eq;
        while (name_end > 0 && is_ascii_space(s[name_end - 1])) --name_end;
        if (name_end >= 4 && text::starts_with_ascii_ci(s.substr(name_end - 4), "span")) return true;
    }
    return false;
}

// A cell's spans by its first "colspan" and "rowspan" attributes: a colspan of 0 or one that is
// no number is 1, a rowspan of 0 runs to the end of the row group.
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

void TableLayout::start_row_group() { covered_until_.clear(); }

void TableLayout::add_cell(std::string_view attributes) {
    const size_t i = cells_++;
    if (!followed_) return;
    while (col_ < covered_until_.size() && covered_until_[col_] > row_) {
        ++col_;
        if (!spend(1)) return;
    }
    const auto [colspan, rowspan] = cell_spans(attributes);
    if (columns_.empty() && col_ != i - row_begin_) {
        // The first cell off its place in its row: from here on every cell's column is kept.
        columns_.reserve(2 * (i + 1));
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
    last_col_ = col_;
    col_ += colspan;
}

void TableLayout::end_row(bool kept) {
    if (kept) {
        if (!row_ends_.empty()) span_body_columns_ += last_col_ + 1;
        row_ends_.push_back(cells_);
        plain_width_ = std::max(plain_width_, cells_ - row_begin_);
        if (followed_) span_width_ = std::max(span_width_, col_);
    } else {
        cells_ = row_begin_;
        if (!columns_.empty()) columns_.resize(cells_);
    }
    row_begin_ = cells_;
    ++row_;
    col_ = 0;
}

bool TableLayout::pads_rows() const {
    if (rows() < 2) return true;
    const uint64_t body_columns = spans_followed() ? span_body_columns_ : row_ends_.back() - row_ends_.front();
    return static_cast<uint64_t>(rows() - 1) * width() - body_columns <= budget_;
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
