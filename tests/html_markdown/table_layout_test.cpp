#include "html_markdown/table_layout.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fennick {
namespace {

struct Row {
    std::vector<std::string> cells;  // each cell's attribute text
    bool kept = true;
    bool starts_group = false;  // the first row of a "tbody", "thead" or "tfoot"
};

// `n` empty columns.
std::string empties(size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += " .";
    return s;
}

TableLayout laid_out(const std::vector<Row>& rows, size_t table_bytes) {
    TableLayout layout(table_bytes);
    for (const Row& row : rows) {
        if (row.starts_group) layout.start_row_group();
        for (const std::string& attributes : row.cells) layout.add_cell(attributes);
        layout.end_row(row.kept);
    }
    return layout;
}

// Kept row `r` as text: the index of the cell in each column, "." for an empty one.
std::string row_of(const TableLayout& layout, size_t r) {
    std::string out;
    layout.for_each_column(r, [&](std::optional<size_t> i) {
        if (!out.empty()) out += ' ';
        out += i ? std::to_string(*i) : ".";
    });
    return out;
}

// The layout as text: its rows joined by " / ".
std::string layout_of(const std::vector<Row>& rows, size_t table_bytes) {
    const TableLayout layout = laid_out(rows, table_bytes);
    std::string out;
    for (size_t r = 0; r < layout.rows(); ++r) {
        if (r) out += " / ";
        out += row_of(layout, r);
    }
    return out;
}

struct Case {
    const char* name;
    std::vector<Row> rows;
    std::string layout;
    size_t table_bytes = 100;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class TableLayoutCases : public ::testing::TestWithParam<Case> {};

TEST_P(TableLayoutCases, PlacesCells) {
    const Case& c = GetParam();
    EXPECT_EQ(layout_of(c.rows, c.table_bytes), c.layout);
}

const Case cases[] = {
    {"no_spans_one_after_the_other", {{{"", ""}}, {{"", "", ""}}}, "0 1 . / 2 3 4"},
    {"colspan_then_empty_cells", {{{" colspan=2", ""}}, {{"", "", ""}}}, "0 . 1 / 2 3 4"},
    {"rowspan_leaves_empty_cells_below", {{{" rowspan=3", ""}}, {{""}}, {{""}}, {{"", ""}}}, "0 1 / . 2 / . 3 / 4 5"},
    {"rowspan_in_the_middle", {{{"", " rowspan=\"2\"", ""}}, {{"", ""}}}, "0 1 2 / 3 . 4"},
    {"block_over_two_rows_and_columns",
     {{{" colspan=2 rowspan=2", ""}}, {{""}}, {{"", "", ""}}},
     "0 . 1 / . . 2 / 3 4 5"},
    {"colspan_past_the_row_end", {{{"", " colspan=3"}}, {{""}}}, "0 1 . . / 2 . . ."},
    {"rowspan_past_the_last_row", {{{" rowspan=9", ""}}, {{""}}}, "0 1 / . 2"},
    {"rowspan_zero_runs_to_the_end", {{{" rowspan=0", ""}}, {{""}}, {{""}}, {{""}}}, "0 1 / . 2 / . 3 / . 4"},
    {"rowspan_stops_at_a_row_group", {{{" rowspan=3", ""}}, {{""}}, {{"", ""}, true, true}}, "0 1 / . 2 / 3 4"},
    {"rowspan_zero_runs_to_the_end_of_its_group",
     {{{"", ""}}, {{" rowspan=0", ""}, true, true}, {{""}}, {{"", ""}, true, true}, {{""}}},
     "0 1 / 2 3 / . 4 / 5 6 / 7 ."},
    {"dropped_rows_are_covered_too", {{{" rowspan=3", ""}}, {{""}, false}, {{""}}, {{""}}}, "0 1 / . 2 / 3 ."},
    {"colspan_zero_or_no_number_is_one",
     {{{" colspan=0", " colspan=\"x\"", " colspan=-2", " colspan", " data-colspan=3", ""}}},
     "0 1 2 3 4 5"},
    {"attribute_spellings",
     {{{" class=\"x\"/COLSPAN='2'", " colspan = \" +2.5 \"", " title=x/colspan=2", " title=\"colspan=2\"",
        " colspan=2 colspan=3"}}},
     "0 . 1 . 2 3 4 ."},
    {"same_attributes_again_and_then_others",
     {{{" rowspan=2 class=a", " rowspan=2 class=a", " ROWSPAN=2 class=a", ""}}, {{" colspan=2", " colspan=2", ""}}},
     "0 1 2 3 . . . . / . . . 4 . 5 . 6"},
    {"overlapping_spans_keep_every_cell", {{{"", " rowspan=2", ""}}, {{" colspan=3", ""}}}, "0 1 2 . / 3 . . 4"},
    {"huge_colspan_held_at_a_thousand", {{{" colspan=99999999999999999999999"}}}, "0" + empties(999)},
};

INSTANTIATE_TEST_SUITE_P(Cases, TableLayoutCases, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

// Past one empty cell per byte of the table and a thousand more, a table is laid out as if it
// had no spans (the note's side of it is in html_to_markdown_test): each row here is covered by
// all the rows above it, so following the spans would take work and cells with the square of the
// rows.
TEST(TableLayout, HostileSpansAreNotFollowed) {
    TableLayout stairs(29 * 2000);  // "<tr><td rowspan=0>x</td></tr>", 2000 times
    for (int i = 0; i < 2000; ++i) {
        stairs.add_cell(" rowspan=0");
        stairs.end_row(true);
    }
    EXPECT_EQ(stairs.width(), 1u);
}

// Rows are padded up to the widest while that adds at most one empty cell per byte of the table
// and a thousand more; past that the header alone has the table's width and every other row ends
// at its last cell, the empty cells before it (spans) kept.
TEST(TableLayout, PaddingIsBounded) {
    for (const size_t body_rows : {500u, 502u}) {
        const bool padded = body_rows == 500;  // two empty cells a row: 1000 of them, or 1004
        std::vector<Row> rows = {{{"", "", ""}}};
        for (size_t r = 0; r < body_rows; ++r) rows.push_back({{""}});
        const TableLayout plain = laid_out(rows, 0);
        EXPECT_EQ(row_of(plain, 0), "0 1 2") << body_rows;
        EXPECT_EQ(row_of(plain, 1), padded ? "3 . ." : "3") << body_rows;
        EXPECT_EQ(row_of(plain, body_rows),
                  padded ? std::to_string(body_rows + 2) + " . ." : std::to_string(body_rows + 2));

        rows[1] = {{" rowspan=2", ""}};
        const TableLayout spans = laid_out(rows, 0);
        EXPECT_EQ(row_of(spans, 1), padded ? "3 4 ." : "3 4") << body_rows;
        EXPECT_EQ(row_of(spans, 2), padded ? ". 5 ." : ". 5") << body_rows;
    }
}

}  // namespace
}  // namespace fennick
