/*
 * Tests how HTML from the clipboard is cut down to what a note should hold.
 * extract_cf_html_fragment reads the offset header of a CF_HTML block. pick_html_fragment chooses
 * the marked fragment or the body, drops head, style and script elements, and turns other
 * encodings into UTF-8. clipboard_text_to_utf8 converts UTF-16 text. Most cases are table rows run
 * by parameterised tests, and one test checks when pick_html_fragment returns a view into its
 * input and when it returns its storage buffer.
 */
#include "html_markdown/html_fragment.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "html_markdown/html_to_markdown.hpp"

namespace fennick {
namespace {

// A CF_HTML block whose offsets are computed from the pieces, as Windows programs write them.
std::string cf_html(const std::string& before, const std::string& fragment, const std::string& after) {
    const std::string head_tpl =
        "Version:0.9\r\nStartHTML:%010zu\r\nEndHTML:%010zu\r\nStartFragment:%010zu\r\nEndFragment:%010zu\r\n";
    // The header is formatted twice. First snprintf measures it into no buffer; each value is
    // padded to ten digits, so the length is the same whatever the offsets are. Then it is filled
    // with the real offsets, so the fragment starts at the header length plus before.size().
    const size_t head_len = std::snprintf(nullptr, 0, head_tpl.c_str(), size_t{0}, size_t{0}, size_t{0}, size_t{0});
    const size_t start = head_len + before.size();
    const size_t end = start + fragment.size();
    const size_t total = end + after.size();
    // One byte more for the NUL that snprintf writes, which resize then trims off.
    std::string head(head_len + 1, '\0');
    std::snprintf(head.data(), head.size(), head_tpl.c_str(), head_len, total, start, end);
    head.resize(head_len);
    return head + before + fragment + after;
}

struct CfCase {
    const char* name;
    std::string data;
    std::optional<std::string> fragment;  // nullopt: invalid data
};
void PrintTo(const CfCase& c, std::ostream* os) { *os << c.name; }

class CfHtml : public ::testing::TestWithParam<CfCase> {};

TEST_P(CfHtml, Extracts) {
    // Every rejected block gives the same message, whatever the reason.
    const CfCase& c = GetParam();
    auto r = extract_cf_html_fragment(c.data);
    if (c.fragment) {
        ASSERT_TRUE(r.ok()) << r.error().message();
        EXPECT_EQ(*r, *c.fragment);
    } else {
        ASSERT_FALSE(r.ok()) << *r;
        EXPECT_EQ(r.error().message(), "The data is invalid. (os error 13)");
    }
}

const std::string DOC_BEFORE = "<html><body>\r\n<!--StartFragment-->";
const std::string DOC_AFTER = "<!--EndFragment-->\r\n</body></html>";

// Offsets count bytes from the start of the block, header included. In plus_signs the two header
// lines take 36 bytes, so 39 to 42 is "abc" inside the tag. A value that is not a number or that
// overflows ends the header scan, and the whole block is the fragment. With only EndFragment 16,
// the fragment runs from 0 to 16, which is just the header line.
const CfCase cf_cases[] = {
    {"offsets", cf_html(DOC_BEFORE, "<b>x</b>", DOC_AFTER), "<b>x</b>"},
    {"utf8_fragment", cf_html(DOC_BEFORE, "<p>中文</p>", DOC_AFTER), "<p>中文</p>"},
    {"plus_signs", "StartFragment:+39\r\nEndFragment:+42\r\n<b>abc</b>", "abc"},
    {"no_header_whole_block", "<b>x</b>", "<b>x</b>"},
    {"only_start", "StartFragment:18\r\n<i>rest</i>", "<i>rest</i>"},
    {"only_end", "EndFragment:16\r\n<i>rest</i>", "EndFragment:16\r\n"},
    {"value_not_a_number_ends_scan", "StartFragment:x\r\nEndFragment:5\r\nabc",
     "StartFragment:x\r\nEndFragment:5\r\nabc"},
    {"end_before_start", "StartFragment:30\r\nEndFragment:20\r\n<b>abcdefghijkl</b>", std::nullopt},
    {"end_past_block", "StartFragment:0\r\nEndFragment:999\r\nabc", std::nullopt},
    {"start_past_block", "StartFragment:999\r\nabc", std::nullopt},
    {"not_utf8", "StartFragment:0\r\n\xff\xfe", std::nullopt},
    {"splits_a_character", "StartFragment:34\r\nEndFragment:36\r\n\xe4\xb8\xad", std::nullopt},
    {"empty_fragment", "StartFragment:20\r\nEndFragment:20\r\nabc", ""},
    {"huge_number_ends_scan", "StartFragment:99999999999999999999999\r\nabc",
     "StartFragment:99999999999999999999999\r\nabc"},
    // A document line with a colon ("xmlns:o") is not read as a header line.
    {"document_colon_not_header", "Version:1.0\r\n<html xmlns:o=\"u\">\r\nStartFragment:0\r\n",
     "Version:1.0\r\n<html xmlns:o=\"u\">\r\nStartFragment:0\r\n"},
};

INSTANTIATE_TEST_SUITE_P(Cases, CfHtml, ::testing::ValuesIn(cf_cases),
                         [](const ::testing::TestParamInfo<CfCase>& i) { return std::string(i.param.name); });

struct PickCase {
    const char* name;
    std::string data;
    std::string fragment;
};
void PrintTo(const PickCase& c, std::ostream* os) { *os << c.name; }

class PickFragment : public ::testing::TestWithParam<PickCase> {};

TEST_P(PickFragment, Picks) { EXPECT_EQ(pick_html_fragment(GetParam().data), GetParam().fragment); }

// Widens ASCII to little-endian UTF-16 by adding a zero byte after each char, with the two-byte
// order mark in front when bom is set.
std::string utf16le(const std::string& ascii, bool bom) {
    std::string out = bom ? std::string("\xff\xfe", 2) : std::string();
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

// Marker comments, in any case, win over the body, but a start marker without an end one falls
// back to the whole body. Without a body, the text is kept minus its head, style and script
// elements, with tag names matched whole. Encoded input is converted, a trailing NUL dropped and
// invalid bytes replaced.
const PickCase pick_cases[] = {
    // Chromium: a meta tag before the copied markup, no body.
    {"chromium", "<meta http-equiv=\"content-type\" content=\"text/html; charset=utf-8\"><b>x</b>",
     "<meta http-equiv=\"content-type\" content=\"text/html; charset=utf-8\"><b>x</b>"},
    // Firefox: the markers inside a body.
    {"firefox_markers", "<html><body>\n<!--StartFragment--><p>a</p><!--EndFragment-->\n</body>\n</html>", "<p>a</p>"},
    {"markers_any_case", "x<!--startfragment-->y<!--ENDFRAGMENT-->z", "y"},
    {"start_marker_only_uses_body", "<body><!--StartFragment-->y</body>", "<!--StartFragment-->y"},
    // LibreOffice: a whole document with a style sheet in its head.
    {"office_document",
     "<!DOCTYPE html><html><head><meta charset=\"utf-8\"/><style type=\"text/css\">p { margin: 0 }</style></head>"
     "<body lang=\"en\" dir=\"ltr\"><p>Text</p></body></html>",
     "<p>Text</p>"},
    {"body_without_close", "<html><body class=\"b\"><p>x</p>", "<p>x</p>"},
    {"bodyless_document_head_removed", "<html><head><style>p{}</style><title>T</title></head><p>x</p></html>",
     "<html><p>x</p></html>"},
    {"style_and_script_in_fragment", "<p>a</p><STYLE>.c{}</STYLE><script>var x=1;</script><p>b</p>",
     "<p>a</p><p>b</p>"},
    {"styles_word_not_style", "<styles>keep</styles>", "<styles>keep</styles>"},
    {"bodyguard_is_not_body", "<bodyguard>g</bodyguard>", "<bodyguard>g</bodyguard>"},
    {"utf16_with_bom", utf16le("<body><b>x</b></body>", true), "<b>x</b>"},
    {"utf16_without_bom", utf16le("<b>x</b>", false), "<b>x</b>"},
    {"utf8_bom", "\xef\xbb\xbf<b>x</b>", "<b>x</b>"},
    {"terminating_nul", std::string("<b>xyz</b>\0", 11), "<b>xyz</b>"},
    {"invalid_utf8_replaced", "<b>\xff</b>", "<b>\xef\xbf\xbd</b>"},
    // Removals one name after the other: taking out the head makes a style element of its halves.
    {"removal_joins_into_a_later_element", "<sty<head>h</head>le>s</style>b", "b"},
    {"script_never_closed_runs_to_end", "a<script>x", "a"},
    {"head_any_case", "a<HEAD>h</head>b", "ab"},
};

INSTANTIATE_TEST_SUITE_P(Cases, PickFragment, ::testing::ValuesIn(pick_cases),
                         [](const ::testing::TestParamInfo<PickCase>& i) { return std::string(i.param.name); });

TEST(PickFragment, StyleSheetTextNeverReachesTheNote) {
    // The style sheet in the head must leave no text in the Markdown; only the heading and the
    // paragraph survive.
    const std::string doc =
        "<html><head><style>\nbody { font-family: Arial }\n.x { color: red }\n</style></head>\n"
        "<body>\n<h1>Heading</h1><p>Para</p>\n</body></html>";
    EXPECT_EQ(html_to_markdown(pick_html_fragment(doc)), std::optional<std::string>("# Heading\n\nPara"));
}

TEST(PickFragment, ViewsTheDataUnlessSomethingIsRemovedOrConverted) {
    // storage is the output buffer. It stays empty when the result is a slice of data; 12 is the
    // length of "<html><body>". It holds the result when elements were removed.
    std::string storage;
    const std::string data = "<html><body><p>a</p></body></html>";
    const std::string_view kept = pick_html_fragment(data, storage);
    EXPECT_EQ(kept, "<p>a</p>");
    EXPECT_EQ(kept.data(), data.data() + 12);  // no copy of the clipboard
    EXPECT_TRUE(storage.empty());

    const std::string styled = "<body><style>p{}</style><p>a</p></body>";
    const std::string_view cleaned = pick_html_fragment(styled, storage);
    EXPECT_EQ(cleaned, "<p>a</p>");
    EXPECT_EQ(cleaned.data(), storage.data());

    const std::string_view converted = pick_html_fragment(utf16le("<body><b>x</b></body>", true), storage);
    EXPECT_EQ(converted, "<b>x</b>");
    // A converted input can come back as a slice inside storage, not at its start, so only
    // containment is checked.
    EXPECT_GE(converted.data(), storage.data());
    EXPECT_LE(converted.data() + converted.size(), storage.data() + storage.size());
}

// Covers the big-endian byte order and the surrogate cases named in the test. In the second call
// the bad unit is replaced and the unit after it is still converted.
TEST(ClipboardTextToUtf8, Utf16BigEndianAndSurrogates) {
    EXPECT_EQ(clipboard_text_to_utf8(std::string("\xfe\xff\x00\x41\xd8\x3d\xde\x00", 8)), "A\xf0\x9f\x98\x80");
    EXPECT_EQ(clipboard_text_to_utf8(std::string("\xff\xfe\x00\xd8\x41\x00", 6)),
              "\xef\xbf\xbd"
              "A");
}

}  // namespace
}  // namespace fennick
