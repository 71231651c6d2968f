#pragma once
// Where the cells of an HTML table stand in its pipe table. A cell spanning N columns is followed
// by N-1 empty cells, and one spanning M rows leaves an empty cell at its columns in the M-1 rows
// below (every "tr" counts, kept or not) up to the end of its row group, as in a browser, so that
// values stay under their headers. Spans may add at most one empty cell per byte of the table and
// a thousand more; past that the table is laid out as if it had none, one cell after the other, so
// that hostile spans cannot blow up a note. Rows are padded with empty cells up to the widest
// under the same bound; past it a row ends at its last cell (a Markdown viewer fills a short row
// itself), so a ragged table's note stays in proportion to its HTML.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fennick {

class TableLayout {
public:
    explicit TableLayout(size_t table_bytes);

    // A row group ("tbody", "thead", "tfoot") starts with the next row: rowspans above end here.
    void start_row_group();
    // The next cell of the current row, by the attribute text of its opening tag.
    void add_cell(std::string_view attributes);
    // Ends the current row; a row that is not kept takes its cells back.
    void end_row(bool kept);

    size_t rows() const { return row_ends_.size(); }  // the kept ones
    size_t width() const { return spans_followed() ? span_width_ : plain_width_; }

    // Calls `f` for every column of kept row `r` with the index of the kept cell that stands
    // there (counted over the whole table), or nullopt for an empty column. The header row has
    // the table's width; the others too while the padding stays within the bound.
    template <typename F>
    void for_each_column(size_t r, F&& f) const {
        const bool placed = spans_followed() && !columns_.empty();  // else one after the other
        const size_t begin = r == 0 ? 0 : row_ends_[r - 1];
        const size_t end = row_ends_[r];
        const size_t columns = r == 0 || pads_rows() ? width() : placed ? columns_[end - 1] + 1 : end - begin;
        size_t col = 0;
        for (size_t i = begin; i < end; ++i, ++col) {
            for (; placed && col < columns_[i]; ++col) f(std::optional<size_t>());
            f(std::optional<size_t>(i));
        }
        for (; col < columns; ++col) f(std::optional<size_t>());
    }

private:
    // A cell's column and row spans. The last attribute text that held a span is kept with them:
    // a copy's cells repeat their attributes, and those of merged cells take the longest to read.
    std::pair<size_t, size_t> spans_of(std::string_view attributes);
    bool spend(size_t n);
    void give_up_spans();  // lays the table out as if it had none
    // Within the budget also once every row is padded to the widest.
    bool spans_followed() const {
        return followed_ && static_cast<uint64_t>(rows()) * (span_width_ - plain_width_) <= budget_;
    }
    // Whether padding every row below the header up to the width stays within the budget.
    bool pads_rows() const;
    // The first cell of the current row.
    size_t row_begin() const { return row_ends_.empty() ? 0 : row_ends_.back(); }

    std::vector<size_t> row_ends_;  // how many kept cells there are up to each kept row's end
    size_t cells_ = 0;              // cells added, those of the current row included
    size_t plain_width_ = 0;        // the most cells of a kept row

    const size_t budget_;
    size_t work_left_;                   // empty cells and covered columns the spans may still add
    bool followed_ = true;               // whether the spans are followed
    std::vector<size_t> columns_;        // each cell's column, once one stands off its place in its row
    std::vector<size_t> covered_until_;  // per column, the first "tr" that no cell above covers
    size_t row_ = 0;                     // the current "tr", counted from 0
    size_t col_ = 0;                     // the next free column of the current row
    size_t last_col_ = 0;                // the column of the current row's last cell
    size_t span_width_ = 0;              // the widest kept row with its spans
    uint64_t span_body_columns_ = 0;     // the kept rows below the header, each up to its last cell
    std::string last_span_attributes_;
    std::pair<size_t, size_t> last_spans_{1, 1};
};

}  // namespace fennick
