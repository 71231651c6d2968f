/*
 * Runs read_clipboard_markdown on a fake clipboard, case by case. Each case sets the plain text,
 * the HTML with its form, or an HTML read error, then checks the result, the error message and
 * what was reported. HTML converted to Markdown wins when it has text; otherwise the trimmed plain
 * text is used. A failed plain read is an error only when the HTML gives no text. CF_HTML is cut
 * at its StartFragment and EndFragment offsets, and bad offsets fall back to plain text with a
 * report.
 */
#include "captures/clipboard_text.hpp"

#include <gtest/gtest.h>

#include "fakes/fake_clipboard.hpp"
#include "test_support.hpp"

namespace fennick {
namespace {

using platform::ClipboardHtmlData;
using platform::ClipboardHtmlForm;
using testing::ReportedLines;

// Aggregate order matters, since the cases fill these fields by position; fails expects
// CLIPBOARD_EMPTY_MESSAGE in place of a result.
struct Case {
    const char* name = "";
    std::optional<std::string> text = {};  // nullopt: the text read fails
    std::optional<ClipboardHtmlData> html = {};
    std::optional<std::string> html_error = {};
    std::optional<std::string> result = {};  // when the read succeeds
    bool fails = false;
    std::string stderr_text = {};
};
// Prints only the case name, so failure messages say which case failed.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class ReadClipboardMarkdown : public ::testing::TestWithParam<Case> {};

TEST_P(ReadClipboardMarkdown, Reads) {
    const Case& c = GetParam();
    // The fake is shared state behind its mutex; resetting it first keeps fields of an earlier
    // case from leaking into this one.
    fake::reset_clipboard();
    {
        std::lock_guard lock(fake::clipboard_mutex());
        fake::clipboard().text = c.text;
        fake::clipboard().html = c.html;
        fake::clipboard().html_error = c.html_error;
    }
    ReportedLines reported;
    auto r = read_clipboard_markdown();
    // ReportedLines collects what was reported while it exists, so it is made before the read.
    EXPECT_EQ(reported.take(), c.stderr_text);
    if (c.fails) {
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().message(), platform::CLIPBOARD_EMPTY_MESSAGE);
    } else {
        ASSERT_TRUE(r.ok()) << r.error().message();
        EXPECT_EQ(*r, c.result);
    }
}

ClipboardHtmlData mime(std::string s) { return {ClipboardHtmlForm::mime_text_html, std::move(s)}; }
ClipboardHtmlData cf(std::string s) { return {ClipboardHtmlForm::windows_cf_html, std::move(s)}; }

// In the CF_HTML cases the header lines take 18 and 16 bytes, so "<b>x</b>" runs from 34 to 42 and
// "<i>y</i>" from 42 to 50. Offsets 42 to 50 therefore keep only "*y*". Offsets 9 and 2 run
// backwards and are refused, a string without headers is used whole, and an invalid byte in plain
// text becomes U+FFFD.
const Case cases[] = {
    {"html_wins_over_plain", "Bold", mime("<b>Bold</b>"), {}, "**Bold**"},
    {"html_without_text_gives_plain", "  plain  ", mime("<p> </p><br>"), {}, "plain"},
    {"no_html_trimmed_plain", "\n  plain text \n", {}, {}, "plain text"},
    {"blank_plain_no_text", " \n\n ", {}, {}, std::nullopt},
    {"html_alone_converted", std::nullopt, mime("<b>x</b>"), {}, "**x**"},
    {"html_alone_in_cf_html_converted",
     std::nullopt,
     cf("StartFragment:42\r\nEndFragment:50\r\n<b>x</b><i>y</i>"),
     {},
     "*y*"},
    {"plain_failure_wins_when_html_gives_no_text", std::nullopt, mime("<p> </p><br>"), {}, {}, true},
    {"plain_failure_without_html", std::nullopt, {}, {}, {}, true},
    {"html_read_fails_plain_used",
     "plain",
     {},
     "busy (os error 5)",
     "plain",
     false,
     "failed to read clipboard HTML, using plain text fallback: busy (os error 5)\n"},
    {"cf_html_offsets", "plain", cf("StartFragment:42\r\nEndFragment:50\r\n<b>x</b><i>y</i>"), {}, "*y*"},
    {"cf_html_bad_offsets_plain_used",
     "plain",
     cf("StartFragment:9\r\nEndFragment:2\r\nabc"),
     {},
     "plain",
     false,
     "failed to read clipboard HTML, using plain text fallback: The data is invalid. (os error 13)\n"},
    {"cf_html_without_headers_whole", "plain", cf("<i>all</i>"), {}, "*all*"},
    {"invalid_utf8_plain_replaced", "a\xff", {}, {}, "a\xef\xbf\xbd"},
};

// Each test is named after its case.
INSTANTIATE_TEST_SUITE_P(Cases, ReadClipboardMarkdown, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

// Neither input gives nullopt, and HTML without text gives nullopt when there is no plain text to
// fall back on.
TEST(MarkdownOrPlain, Table) {
    EXPECT_EQ(markdown_or_plain(std::nullopt, std::nullopt), std::nullopt);
    EXPECT_EQ(markdown_or_plain(std::nullopt, "p"), std::optional<std::string>("p"));
    EXPECT_EQ(markdown_or_plain("<em>e</em>", "p"), std::optional<std::string>("*e*"));
    EXPECT_EQ(markdown_or_plain("<div></div>", std::nullopt), std::nullopt);
}

}  // namespace
}  // namespace fennick
