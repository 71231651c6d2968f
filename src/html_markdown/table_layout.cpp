#include "html_markdown/table_layout.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <type_traits>

#include "common/text.hpp"

namespace fennick {

namespace {

// What a byte is to the attribute reader, by one look-up: HTML's white space (" ", "\t", "\n",
// "\f", "\r"), "/", "=", or any other.
enum ByteClass : unsigned char { OTHER, SPACE, SLASH, EQUALS };
struct ByteClasses {
    ByteClass of[256] = {};
    constexpr ByteClasses() {
        for (const unsigned char c : {' ', '\t', '\n', '\f', '\r'}) of[c] = SPACE;
        of[static_cast<unsigned char>('/')] = SLASH;
        of[static_cast<unsigned char>('=')] = EQUALS;
    }
};
constexpr ByteClasses BYTE_CLASSES{};

ByteClass byte_class(char c) { return BYTE_CLASSES.of[static_cast<unsigned char>(c)]; }
bool is_ascii_space(char c) { return byte_class(c) == SPACE; }

// Seven bytes as one number, the first the lowest (one load on a little-endian machine).
constexpr uint64_t packed(std::string_view seven) {
    uint64_t n = 0;
    if (!std::is_constant_evaluated() && std::endian::native == std::endian::little) {
        std::memcpy(&n, seven.data(), 7);
    } else {
        for (size_t i = 0; i < 7; ++i) n |= uint64_t{static_cast<unsigned char>(seven[i])} << (8 * i);
    }
    return n;
}

constexpr uint64_t COLSPAN = packed("colspan");
constexpr uint64_t ROWSPAN = packed("rowspan");

// Whether `name` is one of the names above in any ASCII case, compared at once: setting the bit
// 0x20 of a byte makes a lower-case letter of an upper-case one and of no other byte.
bool is_name(std::string_view name, uint64_t lower_case_name) {
    return name.size() == 7 && (packed(name) | 0x20202020202020) == lower_case_name;
}

// Calls `f` with the name and value of every attribute in the attribute text of a tag whose name
// starts before `names_before`, read as HTML reads them (an attribute without a value has an
// empty one).
template <typename F>
void for_each_attribute(std::string_view attributes, size_t names_before, F&& f) {
    size_t pos = 0;
    const auto skip_space = [&] {
        while (pos < attributes.size() && is_ascii_space(attributes[pos])) ++pos;
    };
    while (true) {
        while (pos < attributes.size() &&
               (byte_class(attributes[pos]) == SPACE || byte_class(attributes[pos]) == SLASH))
            ++pos;
        if (pos == attributes.size() || pos >= names_before) return;
        const size_t name_start = pos++;  // a name may begin with "=" or a quote
        while (pos < attributes.size() && byte_class(attributes[pos]) == OTHER) ++pos;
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

// Where the last "span" (ASCII case-insensitive) in the text ends, 0 without one; found by its
// "p", a letter few other attribute names hold. Most cells have no span, and reading their every
// attribute would cost more than the rest of the cell; the attributes behind the last "span" need
// not be read either.
size_t span_mentions_end(std::string_view s) {
    const auto lower_is = [&](size_t i, char c) { return (s[i] | 0x20) == c; };  // as in is_name
    size_t end = 0;
    for (size_t p = text::find_either(s, 'p', 'P', 1); p != std::string_view::npos;
         p = text::find_either(s, 'p', 'P', p + 1)) {
        if (p + 2 < s.size() && lower_is(p - 1, 's') && lower_is(p + 1, 'a') && lower_is(p + 2, 'n')) end = p + 3;
    }
    return end;
}

// A cell's spans by its first "colspan" and "rowspan" attributes, read up to the end of the last
// "span" in them: a colspan of 0 or one that is no number is 1, a rowspan of 0 runs to the end of
// the row group.
Spans read_spans(std::string_view attributes, size_t mentions_end) {
    Spans spans;
    bool columns_read = false, rows_read = false;
    for_each_attribute(attributes, mentions_end, [&](std::string_view name, std::string_view value) {
        if (!columns_read && is_name(name, COLSPAN)) {
            columns_read = true;
            spans.columns = std::max<size_t>(1, non_negative_integer(value, MAX_COLSPAN).value_or(1));
        } else if (!rows_read && is_name(name, ROWSPAN)) {
            rows_read = true;
            spans.rows = non_negative_integer(value, MAX_ROWSPAN).value_or(1);
            if (spans.rows == 0) spans.rows = MAX_ROWSPAN;
        }
    });
    return spans;
}

}  // namespace

std::pair<size_t, size_t> TableLayout::spans_of(std::string_view attributes) {
    const size_t mentions_end = span_mentions_end(attributes);
    if (mentions_end == 0) return {1, 1};
    if (attributes != last_span_attributes_) {
        const Spans spans = read_spans(attributes, mentions_end);
        last_span_attributes_.assign(attributes);
        last_spans_ = {spans.columns, spans.rows};
    }
    return last_spans_;
}

TableLayout::TableLayout(size_t table_bytes) : budget_(table_bytes + MAX_COLSPAN), work_left_(budget_) {}

void TableLayout::start_row_group() { covered_until_.clear(); }

void TableLayout::add_cell(std::string_view attributes) {
    const size_t i = cells_++;
    if (!followed_) return;
    while (col_ < covered_until_.size() && covered_until_[col_] > row_) {
        ++col_;
        if (!spend(1)) return;
    }
    const auto [colspan, rowspan] = spans_of(attributes);
    if (columns_.empty() && col_ != i - row_begin()) {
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
    last_col_ = col_;
    col_ += colspan;
}

void TableLayout::end_row(bool kept) {
    const size_t begin = row_begin();
    if (kept) {
        if (!row_ends_.empty()) span_body_columns_ += last_col_ + 1;
        row_ends_.push_back(cells_);
        plain_width_ = std::max(plain_width_, cells_ - begin);
        if (followed_) span_width_ = std::max(span_width_, col_);
    } else {
        cells_ = begin;
        if (!columns_.empty()) columns_.resize(cells_);
    }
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
