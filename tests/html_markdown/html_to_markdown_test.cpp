/*
 * Checks html_to_markdown against a table of named HTML inputs and their expected Markdown, where
 * an expected std::nullopt means the converter must return nothing. It also builds large tables
 * whose first or last row is far wider than the rest, and checks that the Markdown stays within
 * six times the HTML's size and keeps every row whole. Smaller tests call the helpers
 * extract_elements, table_rows_to_cells, escape_table_cell and decode_entities directly. Each
 * parameterized suite takes its test names from its cases' name fields.
 */
#include "html_markdown/html_to_markdown.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace fennick {
namespace {

struct Case {
    // Becomes the generated test's name, so it must be unique across cases and hold only letters,
    // digits and underscores.
    const char* name;
    std::string html;
    // Left as std::nullopt when the input has no visible text, as in the first case, whose tags
    // enclose only spaces and a line feed.
    std::optional<std::string> markdown;
};

// Tells googletest to print a parameter by its name alone; the HTML is streamed separately, and
// only when the expectation in Converts fails.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Concatenates `times` copies of `piece`, giving an empty string for zero; it builds the large
// generated inputs and their expected rows.
std::string repeated(std::string_view piece, size_t times) {
    std::string out;
    for (size_t i = 0; i < times; ++i) out += piece;
    return out;
}

// Carries no state of its own; it exists only so TEST_P can take a Case through GetParam().
class HtmlToMarkdown : public ::testing::TestWithParam<Case> {};

TEST_P(HtmlToMarkdown, Converts) {
    const Case& c = GetParam();
    // Compares the two optionals directly, so a nullopt case passes only if the converter also
    // returns nullopt.
    EXPECT_EQ(html_to_markdown(c.html), c.markdown) << c.html;
}

// Several expectations follow from the converter's rules rather than from browser rendering. A "<"
// opens a tag that runs to the next ">", so "a < b and c > d" reads "< b and c >" as a b tag and
// gives "a ** d". Ordered lists use "-" like unordered ones, nested lists are not indented, and
// only a quoted or unquoted href right after "=" becomes a link target. In the hostile case,
// following colspan=1000 over 100 rows would lay out a grid of 1000 × 101 cells, so the spans are
// ignored instead.
const Case cases[] = {
    {"only_tags_and_space", "<div>  <br/> <span> </span>\n</div>", std::nullopt},
    {"bold_and_emphasis", "<b>bold</b> and <EM>it</EM>", "**bold** and *it*"},
    {"strong_and_i", "<strong>s</strong><i>i</i>", "**s***i*"},
    {"paragraphs", "<p>One</p><p>Two</p>", "One\n\nTwo"},
    {"div_like_paragraph", "<div>a</div>b", "a\n\nb"},
    {"unordered_list", "<ul><li>a</li><li>b</li></ul>", "- a\n- b"},
    {"ordered_list_same_items", "<ol><li>a</li><li>b</li></ol>", "- a\n- b"},
    {"nested_list_not_indented", "<ul><li>a<ul><li>b</li></ul></li></ul>", "- a\n- b"},
    {"heading_then_text", "<h2>Title</h2>text", "## Title\n\ntext"},
    {"heading_levels", "<h1>A</h1><h6>F</h6><h7>G</h7>", "# A\n\n###### F\n\nG"},
    {"br_joins_lines", "a<br>b<br/>c<br />d", "a\nb\nc\nd"},
    {"link_href_capitals_quoted", "<a HREF=\"https://Example.com/Path\">text</a>", "[text](https://Example.com/Path)"},
    {"link_single_quotes", "<a href='x?a=1&amp;b=2'>t</a>", "[t](x?a=1&b=2)"},
    {"link_without_href", "<a name=\"x\">only text</a>", "only text"},
    {"link_unquoted_trailing_slash", "<a href=http://e.com/dir/ target=_blank>d</a>", "[d](http://e.com/dir)"},
    {"link_space_around_equals_value", "<a href= \"u\">t</a>", "[t](u)"},
    {"link_unclosed_quote_no_target", "<a href=\"u>t</a>", "t"},
    {"link_data_href_matches", "<a data-href=\"d\">t</a>", "[t](d)"},
    {"link_never_closed", "<a href=\"u\">t", "[t"},
    {"link_replaced_by_next_open", "<a href=\"1\">x<a href=\"2\">y</a>", "[x[y](2)"},
    {"link_open_without_target_clears", "<a href=\"1\">x<a>y</a>", "[xy"},
    {"closing_a_without_pending", "x</a>", "x"},
    {"entities", "&amp;lt; &hellip; &quot;q&quot; &#39;s&#39; &gt; &#60;", "< &hellip; \"q\" 's' > &#60;"},
    {"nbsp_is_plain_space_and_blank_line", "a<br>&nbsp;&nbsp;<br>b", "a\n\nb"},
    {"indentation_and_blank_runs", "  <p>\n    one\n\n\n\n    two  \n</p>", "one\n\ntwo"},
    {"lt_swallows_to_gt", "a < b and c > d", "a ** d"},
    {"lt_without_gt_kept", "a < b", "a < b"},
    {"comment_vanishes", "a<!-- note -->b<?xml v?>c<!DOCTYPE html>d", "abcd"},
    {"closing_slashes_and_spaces", "< / b >x</ b>", "**x**"},
    {"crlf_lines", "a\r\nb\r\n", "a\nb"},
    {"unknown_tags_dropped", "<span class=\"x\">s</span><font>f</font>", "sf"},
    {"text_keeps_case", "<B>MiXeD</B>", "**MiXeD**"},
    {"table_basic", "<table><tr><th>H1</th><th>H2</th></tr><tr><td>a</td><td>b</td></tr></table>",
     "| H1 | H2 |\n| --- | --- |\n| a | b |"},
    {"table_padded_header", "<table><tr><th>A</th><th>B</th></tr><tr><td>1</td><td>2</td><td>3</td></tr></table>",
     "| A | B |  |\n| --- | --- | --- |\n| 1 | 2 | 3 |"},
    {"table_cell_br_and_pipe", "<table><tr><td>x<br>y</td><td>a|b</td></tr></table>",
     "| x<br>y | a\\|b |\n| --- | --- |"},
    {"table_empty_row_left_out", "<table><tr><td> </td><td></td></tr><tr><td>v</td></tr></table>", "| v |\n| --- |"},
    {"table_no_rows_only_blank_lines", "before<table><tr><td></td></tr></table>after", "before\n\nafter"},
    {"table_without_close_is_inline", "x<table><tr><td>a</td><td>b</td></tr>", "xab"},
    {"table_cells_in_source_order", "<TABLE><TR><td>d</td><th>h</th></TR></TABLE>", "| d | h |\n| --- | --- |"},
    {"table_between_text", "<p>Intro</p><table><tr><td>c</td></tr></table><p>Outro</p>",
     "Intro\n\n| c |\n| --- |\n\nOutro"},
    {"table_cell_markup", "<table><tr><td><b>B</b> <a href=\"u\">l</a></td></tr></table>", "| **B** [l](u) |\n| --- |"},
    {"table_cell_paragraphs", "<table><tr><td><p>one</p><p>two</p></td></tr></table>", "| one<br>two |\n| --- |"},
    {"two_tables", "<table><tr><td>1</td></tr></table><table><tr><td>2</td></tr></table>",
     "| 1 |\n| --- |\n\n| 2 |\n| --- |"},
    {"nested_table_ends_at_first_close", "<table><tr><td>a<table><tr><td>b</td></tr></table></td></tr></table>",
     "| ab |\n| --- |"},
    {"row_without_close_stops", "<table><tr><td>a</td></tr><tr><td>b</td></table>", "| a |\n| --- |"},
    {"unicode_text", "<p>中文 ünï</p>", "中文 ünï"},
    {"link_empty_quoted_target", "<a href=\"\">t</a>", "[t]()"},
    {"link_empty_unquoted_target", "<a href=>t</a>", "t"},
    {"link_space_before_equals_no_target", "<a href =\"u\">t</a>", "t"},
    {"link_entity_in_unquoted_target", "<a href=a&amp;b>t</a>", "[t](a&b)"},
    {"link_unquoted_keeps_case", "<A HREF=Http://X/Y/>t</A>", "[t](Http://X/Y)"},
    {"closing_ul_one_line_feed", "<ul><li>a</li></ul>b", "- a\nb"},
    {"li_closing_emits_nothing", "<li>a</li>b", "- ab"},
    {"closing_br_and_self_closing_p", "a</br>b<p/>c", "a\nb\n\nc"},
    {"empty_tag_names_emit_nothing", "a<>b< >c</>d", "abcd"},
    {"comment_with_gt_leaks_its_rest", "x<!-- a > b -->y", "x b -->y"},
    {"entity_split_by_tag_stays", "&am<b>p;", "&am**p;"},
    {"numeric_entities_other_than_39_stay", "&#34;&#x27;&#39;", "&#34;&#x27;'"},
    {"escaped_tag_is_text", "&lt;b&gt;x", "<b>x"},
    {"heading_with_attributes", "<H3 class=\"t\">T</H3>", "### T"},
    {"table_thead_tbody", "<table><thead><tr><th>H</th></tr></thead><tbody><tr><td>v</td></tr></tbody></table>",
     "| H |\n| --- |\n| v |"},
    {"table_caption_text_dropped", "<table><caption>Cap</caption><tr><td>x</td></tr></table>", "| x |\n| --- |"},
    {"table_start_is_a_prefix_match", "a<tablet>b</table>c", "a\n\nc"},
    {"table_header_padded_to_widest_row", "<table><tr><td>x</td></tr><tr><td>1</td><td></td><td>3</td></tr></table>",
     "| x |  |  |\n| --- | --- | --- |\n| 1 |  | 3 |"},
    {"table_cell_lines_trimmed_and_joined", "<table><tr><td>\n  a  \n\n  b\n</td></tr></table>", "| a<br>b |\n| --- |"},
    {"table_cell_link_target_bar_escaped", "<table><tr><td><a href=\"a|b\">l</a></td></tr></table>",
     "| [l](a\\|b) |\n| --- |"},
    // A "<table" inside what would be a tag's text still starts the table; the "<" before it then
    // has no ">" in its part of the input and stays as text.
    {"table_start_inside_a_tag", "<span <table><tr><td>a</td></tr></table>", "<span\n\n| a |\n| --- |"},
    {"table_start_inside_a_tag_without_close", "<a title='<table'>x</a>", "<a title='x"},
    {"table_after_lt_without_gt", "a < b<table><tr><td>c</td></tr></table>", "a < b\n\n| c |\n| --- |"},
    {"entity_then_tag", "&amp;<b>lt;</b>", "&**lt;**"},
    // A heading's or list item's marker and its text share the line, whatever breaks stand between
    // them in the source (copies from Writer, pandoc, Sphinx and DocBook pages).
    {"writer_list_items_with_paragraphs",
     "<ul>\n\t<li><p style=\"margin-bottom: 0cm\">First bullet</p>\n\t<li><p style=\"margin-bottom: 0cm\">Second "
     "bullet</p>\n</ul>",
     "- First bullet\n\n- Second bullet"},
    {"writer_heading_with_line_break", "<h1 class=\"western\">\nProject notes</h1>\n<p>Body</p>",
     "# Project notes\n\nBody"},
    {"pandoc_loose_list", "<ul>\n<li><p>One</p></li>\n<li><p>Two</p>\n<p>More of two</p></li>\n</ul>",
     "- One\n\n- Two\n\nMore of two"},
    {"sphinx_item_with_nested_list",
     "<ul class=\"simple\">\n<li><p>Outer</p>\n<ul>\n<li><p>Inner</p></li>\n</ul>\n</li>\n</ul>", "- Outer\n\n- Inner"},
    {"docbook_item_paragraph_on_its_own_lines",
     "<div class=\"itemizedlist\"><ul class=\"itemizedlist\"><li class=\"listitem\"><p>\n      Debian\n    "
     "</p></li></ul></div>",
     "- Debian"},
    {"heading_with_division_and_br_before_text", "<h2><div><br>\n  &nbsp;Title</div></h2>", "## Title"},
    {"item_starting_with_markup", "<ol><li>\n<p><b>Bold</b> rest</p></li><li>\n<a href=\"u\">link</a></li></ol>",
     "- **Bold** rest\n\n- [link](u)"},
    {"item_spaces_on_the_marker_line_stay", "<li>  a</li>", "-   a"},
    {"empty_item_does_not_take_the_next", "<ul><li><p></p></li><li>b</li></ul>", "-\n\n- b"},
    {"text_after_an_empty_heading_stays_apart", "<h2>\n</h2>text", "##\n\ntext"},
    {"text_after_an_empty_list_stays_apart", "<ul><li>\n</li></ul>text<ul><li></ul>more", "-\n\ntext\n-\nmore"},
    {"heading_inside_an_item_stays_apart", "<li><h3>\nT</h3></li>", "-\n\n### T"},
    // Markup that opens before the text joins the marker too, written at the join (Firefox's and
    // Chromium's copies of documentation pages).
    {"item_and_heading_bold_on_its_own_line", "<ul><li><b>\nBold</b> rest</li></ul><h2><strong>\nT</strong></h2>",
     "- **Bold** rest\n\n## **T**"},
    {"heading_link_on_its_own_line", "<h2><a href=\"https://x.org\">\nTitle</a></h2>", "## [Title](https://x.org)"},
    {"item_link_text_after_a_blank_line",
     "<ul>\n<li><a href=\"fs.html\" class=\"nav-fs\">\n\n      File system</a></li>\n</ul>",
     "- [File system](fs.html)"},
    {"item_markup_on_lines_of_its_own",
     "<li>\n<b>\n<i>\n<a href=\"u\">\nx</a></i></b></li><li><em><br>\n<strong><div>y</strong></em></li>",
     "- ***[x](u)***\n- ***y***"},
    {"heading_after_an_empty_link", "<h2><a href=\"#s\"></a>\nSection</h2>", "## [](#s)Section"},
    {"spaces_before_markup_on_the_marker_line_stay", "<li>  <b>a</b></li><li><b>  a</b></li>", "-   **a**\n- **  a**"},
    {"lone_carriage_return_after_a_marker", "<ul><li>\rx</li></ul><h3>\r\ry</h3><ul><li><b>\r\nz</b></li></ul>",
     "- x\n\n### y\n\n- **z**"},
    {"text_after_an_item_of_only_markup_stays_apart", "<ul><li><b>\n</b></li></ul>\ntext", "-\n\ntext"},
    // Emphasis that closes before the text leaves no marks at the join.
    {"empty_emphasis_before_an_items_text", "<li><i>\n</i>\nx</li><li><b>\r</b>y</li><li><b>\n<em> </em></b>z</li>",
     "- x\n- y\n- z"},
    {"empty_emphasis_before_a_headings_text", "<h2><strong>\n</strong><a href=\"u\"><b>\n</b>T</a></h2>", "## [T](u)"},
    {"item_with_paragraph_in_a_cell", "<table><tr><td><ul><li><p>x</p></li></ul></td></tr></table>",
     "| - x |\n| --- |"},
    // Merged cells: every value stays under its header.
    {"calc_colspan_keeps_columns",
     "<table><tr><td colspan=\"2\">Name</td><td>C</td><td>Note</td></tr><tr><td>a</td><td>b</td><td>c</td><td>n</td>"
     "</tr></table>",
     "| Name |  | C | Note |\n| --- | --- | --- | --- |\n| a | b | c | n |"},
    {"calc_rowspan_keeps_months",
     "<table><tr><th>Item</th><th>Jan</th><th>Feb</th></tr><tr><td rowspan=2 valign=middle>Rent</td><td>1</td>"
     "<td>2</td></tr><tr><td>3</td><td>4</td></tr></table>",
     "| Item | Jan | Feb |\n| --- | --- | --- |\n| Rent | 1 | 2 |\n|  | 3 | 4 |"},
    {"calc_block_spanning_rows_and_columns",
     "<table cellspacing=\"0\" border=\"0\"><colgroup width=\"85\"></colgroup><tr><td>A</td><td>B</td><td>C</td>"
     "<td>D</td></tr><tr><td colspan=2 rowspan=2 height=\"34\" align=\"center\">merged</td><td>c2</td><td>d2</td>"
     "</tr><tr><td>c3</td><td>d3</td></tr><tr><td>a4</td><td>b4</td><td>c4</td><td>d4</td></tr></table>",
     "| A | B | C | D |\n| --- | --- | --- | --- |\n| merged |  | c2 | d2 |\n|  |  | c3 | d3 |\n| a4 | b4 | c4 | d4 |"},
    // Cells in source order: an index table's headers over their values (GNU time, valgrind).
    {"index_table_headers_over_their_values",
     "<table><tr><td></td><th>Entry</th><td></td><th>Section</th></tr>\n<tr><td></td><td valign=\"top\"><a "
     "href=\"#index-ac\">ac</a>:</td><td>&nbsp;</td><td valign=\"top\"><a href=\"#Setting\">1.2 Setting</a></td></tr>"
     "</table>",
     "|  | Entry |  | Section |\n| --- | --- | --- | --- |\n|  | [ac](#index-ac): |  | [1.2 Setting](#Setting) |"},
    {"source_order_with_spans",
     "<table><tr><td>d</td><th colspan=2>h</th></tr><tr><td>1</td><td>2</td><td>3</td></tr></table>",
     "| d | h |  |\n| --- | --- | --- |\n| 1 | 2 | 3 |"},
    {"source_order_a_cell_without_its_close", "<table><tr><td>a</td><th>h<td>b</td><th>x<TD>c</td></tr></table>",
     "| a | b | c |\n| --- | --- | --- |"},
    // A rowspan ends with its row group, as in a browser.
    {"rowspan_stops_at_the_body",
     "<table><thead><tr><th rowspan=2>Name</th><th>Q1</th></tr></thead><tbody><tr><td>a</td><td>1</td></tr>"
     "</tbody></table>",
     "| Name | Q1 |\n| --- | --- |\n| a | 1 |"},
    {"rowspan_stops_at_each_row_group",
     "<table><tr><th>K</th><th>V</th></tr><TBODY><tr><td rowspan=0>x</td><td>1</td></tr><tr><td>2</td></tr></TBODY>"
     "<tbody class=b><tr><td>y</td><td>3</td></tr></tbody><tr><td rowspan=3>z</td><td>4</td></tr></tbody>"
     "<tr><td>w</td><td>5</td></tr><tfoot><tr><td>f</td><td>6</td></tr></tfoot></table>",
     "| K | V |\n| --- | --- |\n| x | 1 |\n|  | 2 |\n| y | 3 |\n| z | 4 |\n| w | 5 |\n| f | 6 |"},
    {"rowspan_runs_on_within_its_group",
     "<table><tbody><tr><td rowspan=2>x</td><td>1</td></tr><tr><!-- thead --><td>2</td></tr></tbody></table>",
     "| x | 1 |\n| --- | --- |\n|  | 2 |"},
    // Spans that would blow the table up are not followed.
    {"hostile_spans_laid_out_without_them",
     "<table><tr><td colspan=1000>a</td></tr>" + repeated("<tr><td>x</td></tr>", 100) + "</table>",
     "| a |\n| --- |" + repeated("\n| x |", 100)},
    // What a copy keeps and drops, as the README says it.
    {"source_line_breaks_stay", "<p>a sentence wrapped\nin the source</p>", "a sentence wrapped\nin the source"},
    {"definition_list_runs_together", "<dl><dt>Term</dt><dd>Description</dd></dl>", "TermDescription"},
    {"definition_list_runs_all_into_one_line",
     "<dl><dt>Term one</dt><dd>First description</dd><dt>Term two</dt><dd>Second</dd></dl>",
     "Term oneFirst descriptionTerm twoSecond"},
    {"media_and_frames_leave_their_fallback_text",
     "<p>Intro</p><video src=\"a.mp4\" controls>Your browser does not support the video tag.</video><audio "
     "src=\"a.ogg\">No audio</audio><iframe src=\"https://x.org/e\">Frames are off</iframe><hr><p>End</p>",
     "Intro\n\nYour browser does not support the video tag.No audioFrames are off\n\nEnd"},
    {"link_targets_as_written", "<a href=\"my file.html\">a</a> <a href=\"../library/os.html\">b</a>",
     "[a](my file.html) [b](../library/os.html)"},
    {"long_text_runs",
     std::string(100, 'x') + "&amp;lt;" + std::string(70, 'y') + "<b>z</b>" + std::string(90, ' ') + "\n\n\n" +
         std::string(80, 'w'),
     std::string(100, 'x') + "<" + std::string(70, 'y') + "**z**\n\n" + std::string(80, 'w')},
};

// The generator returns each case's name; googletest rejects duplicate or empty names when the
// suite is registered, so a new case needs a fresh name.
INSTANTIATE_TEST_SUITE_P(Cases, HtmlToMarkdown, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

// A ragged table's note stays within a fixed multiple of its HTML, every cell's text kept in its
// row: a first row of many cells over rows of one (as nested layout tables of an HTML e-mail come)
// made the note grow with the square of the table, 100 KB of HTML giving 22 MB of Markdown, 200 KB
// 88 MB and 400 KB 351 MB. The HTML of each case is within 1% of the size in its name. Padding adds
// at most an empty cell (3 bytes) per byte of the table and a thousand more, which a small table
// padded up to that bound shows.
struct RaggedTable {
    // Becomes the generated test's name, following the same naming rules as Case::name.
    const char* name;
    size_t wide_cells;   // cells of the wide row
    size_t narrow_rows;  // rows of one cell, numbered from 0
    // When true, the wide row comes after the narrow rows, so the first narrow row becomes the
    // header line and the wide row becomes the last line.
    bool wide_row_last = false;
    bool padded = false;  // rows of one cell padded to the width
};

// Prints only the name, as the PrintTo for Case does, keeping the generated HTML out of the
// parameter's description.
void PrintTo(const RaggedTable& c, std::ostream* os) { *os << c.name; }

// Has no members; it only supplies RaggedTable parameters to the test below.
class RaggedTableSize : public ::testing::TestWithParam<RaggedTable> {};

// Builds the table from the parameter, converts it, then checks the size bound, the separator's
// width and the order and completeness of every narrow row.
TEST_P(RaggedTableSize, StaysInProportionWithEveryCell) {
    const RaggedTable& c = GetParam();
    // Each "<td>h</td>" is 10 bytes and the row tags add 9, so 2000 wide cells give 20,009 bytes.
    const std::string wide = "<tr>" + repeated("<td>h</td>", c.wide_cells) + "</tr>";
    std::string narrow;
    // Rows are numbered so each can be found again. Each row costs 18 bytes plus its digits; for
    // 3650 rows the digits total 13,490, so the rows come to 79,190 bytes. With the wide row and
    // the 15 bytes of table tags, first_row_wide_100KB has 99,214 bytes of HTML.
    for (size_t j = 0; j < c.narrow_rows; ++j) narrow += "<tr><td>" + std::to_string(j) + "</td></tr>";
    const std::string html = "<table>" + (c.wide_row_last ? narrow + wide : wide + narrow) + "</table>";

    // The table holds visible text, so anything other than a value here is a failure; ASSERT stops
    // the test before md is dereferenced.
    const auto md = html_to_markdown(html);
    ASSERT_TRUE(md.has_value());
    // For the 99,214-byte case this allows at most 595,284 bytes of Markdown.
    EXPECT_LE(md->size(), 6 * html.size()) << html.size() << " bytes of HTML";
    // The header and the separator have the table's width; each number is a row's one cell.
    const std::string separator = "| ---" + repeated(" | ---", c.wide_cells - 1) + " |";
    // The separator must sit between line feeds, so that it is a whole line. With 2000 wide cells
    // it is "| ---" followed by 1999 copies of " | ---" and a closing " |".
    EXPECT_NE(md->find("\n" + separator + "\n"), std::string::npos);
    // Each search starts where the previous row ended, so the rows must appear in the order of
    // their numbers.
    size_t pos = 0;
    for (size_t j = 0; j < c.narrow_rows; ++j) {
        // When the wide row comes last, row 0 is the header and must be padded to the full width,
        // even in an unpadded table.
        const bool header = c.wide_row_last && j == 0;  // the header always has the table's width
        const std::string line =
            "| " + std::to_string(j) + " |" + (c.padded || header ? repeated("  |", c.wide_cells - 1) : "");
        // For row 5 this looks for "| 5 |" unpadded, or for "| 5 |" followed by 70 copies of "  |"
        // when a 71-cell table is padded.
        pos = md->find(line, pos);
        ASSERT_NE(pos, std::string::npos) << "row " << j;
        // The match must begin a line, so it cannot be the trailing cell of some other row.
        EXPECT_TRUE(pos == 0 || (*md)[pos - 1] == '\n') << "row " << j;
        pos += line.size();
        // The match must end a line, so an unpadded row such as "| 5 |" cannot pass by matching
        // only the start of a padded "| 5 |  |".
        EXPECT_TRUE(pos == md->size() || (*md)[pos] == '\n') << "row " << j;
    }
    // The wide row must come through as the final line with all its "h" cells, so none of its
    // cells were lost after the narrow rows.
    if (c.wide_row_last) {
        EXPECT_TRUE(md->ends_with("\n| h" + repeated(" | h", c.wide_cells - 1) + " |"));
    }
}

// The narrow-row counts are chosen so that each table's HTML lands near the size in its name. In
// the padded case, 34 rows get 70 empty cells each, which is 2,380 cells against 1,404 bytes of
// HTML plus a thousand, or 2,404. A 35th row would add 70 cells for only 20 more bytes and go past
// that bound.
const RaggedTable ragged_tables[] = {
    {"first_row_wide_100KB", 2000, 3650},
    {"first_row_wide_200KB", 4000, 7300},
    {"first_row_wide_400KB", 8000, 14600},
    {"last_row_wide_200KB", 4000, 7300, true},
    // Padded, as small tables are, right up to the bound: the most a table's padding may add.
    {"padded_up_to_the_bound", 71, 34, false, true},
};

// Same naming scheme as the Case suite; the ragged table names must also be unique.
INSTANTIATE_TEST_SUITE_P(Sizes, RaggedTableSize, ::testing::ValuesIn(ragged_tables),
                         [](const ::testing::TestParamInfo<RaggedTable>& i) { return std::string(i.param.name); });

// Checks that matching is on plain text: the opening "<tr" also matches "<track>", and the case of
// the tag name does not matter.
TEST(ExtractElements, PlainTextMatchAndFirstClose) {
    // "<tr" also matches a longer name; an element ends at the first closing tag.
    EXPECT_EQ(extract_elements("<track>x</tr><TR>y</tr>", "tr"), (std::vector<std::string>{"x", "y"}));
    // The element ends at the first "</td>", so the inner opening tag stays in its text and the
    // second "</td>" is left over.
    EXPECT_EQ(extract_elements("<td>a<td>b</td></td>", "td"), (std::vector<std::string>{"a<td>b"}));
    // A trailing element without a closing tag is left out of the result rather than running to
    // the end of the input.
    EXPECT_EQ(extract_elements("<td>a</td><td>b", "td"), (std::vector<std::string>{"a"}));
    // An opening tag with no ">" yields no element at all.
    EXPECT_TRUE(extract_elements("<td", "td").empty());
}

// The whole row is reported as empty when every cell is blank, including a cell holding only
// "&nbsp;", which counts as blank as well.
TEST(TableRowsToCells, NothingWhenAllEmpty) {
    EXPECT_FALSE(table_rows_to_cells("<td> </td><td>&nbsp;</td>").has_value());
    EXPECT_FALSE(table_rows_to_cells("no cells").has_value());
    // Once any cell has text, empty cells are kept as empty strings so that the columns stay in
    // place.
    EXPECT_EQ(table_rows_to_cells("<td></td><td>x</td>"), (std::vector<std::string>{"", "x"}));
}

// Checks that th and td cells are interleaved in the order they appear, whatever the case of their
// tag names.
TEST(TableRowsToCells, InSourceOrder) {
    EXPECT_EQ(table_rows_to_cells("<td>1</td><th>a</th><TD>2</TD><TH>b</TH>"),
              (std::vector<std::string>{"1", "a", "2", "b"}));
    // A cell inside another is part of the outer one's text, not a cell of its own.
    EXPECT_EQ(table_rows_to_cells("<td>a<th>b</th></td><th>c</th>"), (std::vector<std::string>{"ab", "c"}));
    // An unclosed inner td does not start a cell of its own; its text joins the outer cell.
    EXPECT_EQ(table_rows_to_cells("<td>a<td>b</td>"), (std::vector<std::string>{"ab"}));
}

// A colspan of 3 yields the cell followed by two empty strings, so that "b" lands in the fourth
// column.
TEST(TableRowsToCells, ColspanFollowedByEmptyCells) {
    EXPECT_EQ(table_rows_to_cells("<td colspan=\"3\">a</td><td>b</td>"), (std::vector<std::string>{"a", "", "", "b"}));
    // The empty cells that a colspan adds do not count as text, so a row of blank spanned cells is
    // still reported as empty.
    EXPECT_FALSE(table_rows_to_cells("<td colspan=5> </td>").has_value());
}

// Lines are trimmed and blank ones dropped, the rest are joined with "<br>", and "|" is escaped
// with a backslash.
TEST(EscapeTableCell, JoinsLinesAndEscapesBars) {
    EXPECT_EQ(escape_table_cell("  a \n\n b|c \n"), "a<br>b\\|c");
    EXPECT_EQ(escape_table_cell(" \n \t"), "");
}

// The cases pin the order of the passes. &nbsp; is decoded first, then &amp; once, then &lt;,
// &gt;, &quot; and &#39;. That order is why "&amp;lt;" becomes "<" while "&amp;nbsp;" stays
// "&nbsp;" and "&amp;amp;" stays "&amp;". Entity names are matched case-sensitively, so "&NBSP;"
// is left alone.
TEST(DecodeEntities, EachPassOnTheResultOfTheOneBefore) {
    const std::pair<const char*, const char*> cases[] = {
        {"&amp;lt;", "<"},
        {"&amp;amp;", "&amp;"},    // one &amp; pass only
        {"&amp;nbsp;", "&nbsp;"},  // &nbsp; ran before &amp;
        {"&NBSP;", "&NBSP;"},
        {"&&amp;lt;", "&<"},
        {"&amp;&amp;lt;", "&<"},
        {"&amp;#39;", "'"},
        {"&amp;quot;", "\""},
        {"&amp;gt", "&gt"},
        {"&amp;&nbsp;", "& "},
        {"&#39&amp;;", "&#39&;"},
        {"&lt;&gt;&quot;&#39;&nbsp;", "<>\"' "},
        {"&", "&"},
        {"", ""},
    };
    // Streams the input with each failing expectation, since the cases run in a plain loop rather
    // than as separate tests.
    for (const auto& [in, out] : cases) EXPECT_EQ(decode_entities(in), out) << in;
}

}  // namespace
}  // namespace fennick
