#include "html_markdown/table_layout.hpp"

#include <algorithm>
#include <cstdint>

#include "common/text.hpp"

namespace fennick {

namespace {

bool is_ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// The value of the attribute `name` (ASCII case-insensitive) in the attribute text of a tag, the
// first one of that name, read as HTML reads attributes; nullopt without one.
std::optional<std::string_view> attribute_value(std::string_view attributes, std::string_view name) {
    size_t pos = 0;
    const auto skip_space = [&] {
        while (pos < attributes.size() && is_ascii_space(attributes[pos])) ++pos;
    };
    while (true) {
        while (pos < attributes.size() && (is_ascii_space(attributes[pos]) || attributes[pos] == '/')) ++pos;
        if (pos == attributes.size()) return std::nullopt;
        const size_t name_start = pos++;  // a name may begin with "=" or a quote
        while (pos < attributes.size() && !is_ascii_space(attributes[pos]) && attributes[pos] != '/' &&
               attributes[pos] != '=')
            ++pos;
        const std::string_view this_name = attributes.substr(name_start, pos - name_start);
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
        if (this_name.size() == name.size() && text::starts_with_ascii_ci(this_name, name)) return value;
    }
}

// The number that the attribute `name` gives, read as HTML reads a non-negative integer (white
// space, an optional "+", the digits up to the first other character), held at `limit`; nullopt
// without the attribute or its digits.
std::optional<size_t> attribute_number(std::string_view attributes, std::string_view name, size_t limit) {
    const auto value = attribute_value(attributes, name);
    if (!value) return std::nullopt;
    size_t pos = 0;
    while (pos < value->size() && is_ascii_space((*value)[pos])) ++pos;
    if (pos < value->size() && (*value)[pos] == '+') ++pos;
    if (pos == value->size() || (*value)[pos] < '0' || (*value)[pos] > '9') return std::nullopt;
    size_t n = 0;
    for (; pos < value->size() && (*value)[pos] >= '0' && (*value)[pos] <= '9'; ++pos)
        n = std::min(limit, n * 10 + static_cast<size_t>((*value)[pos] - '0'));
    return n;
}

// Browsers' limits of a cell's spans.
constexpr size_t MAX_COLSPAN = 1000;
constexpr size_t MAX_ROWSPAN = 65534;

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
    const size_t colspan = std::max<size_t>(1, attribute_number(attributes, "colspan", MAX_COLSPAN).value_or(1));
    size_t rowspan = attribute_number(attributes, "rowspan", MAX_ROWSPAN).value_or(1);
    if (rowspan == 0) rowspan = MAX_ROWSPAN;  // to the end of the table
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
    followed_ = false;
    columns_ = {};
    covered_until_ = {};
    return false;
}

// Within the budget also once every row is padded to the widest.
bool TableLayout::spans_followed() const {
    return followed_ && static_cast<uint64_t>(rows()) * (span_width_ - plain_width_) <= budget_;
}

}  // namespace fennick
