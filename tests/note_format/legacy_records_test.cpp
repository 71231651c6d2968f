/*
 * Checks normalize_legacy_records on whole notes built with lines(). The converted cases show the
 * old three-part record (a header, a line reading 原文：, then quote lines) becoming the block form:
 * the header words after the tags become a bold title, and the quote lines are indented two spaces
 * with trailing spaces dropped. The cases after the marker comment keep every line because one
 * part of that shape is off. The last four cases pin down line endings and empty input.
 */
#include <gtest/gtest.h>

#include "note_format/legacy_records.hpp"
#include "note_lines.hpp"

namespace fennick {
namespace {

using testing::lines;

TEST(NormalizeLegacyRecords, Table) {
    // Only leading '#' words count as tags, so '#a b #c' bolds 'b #c'. A quote of '。' or '***'
    // gives no bold title, and '***' still leaves its trailing space. In the first case the
    // quote's text also adds '#科研' to the header.
    const std::pair<std::string, std::string> cases[] = {
        {lines({"- 09:30 #idea #work Draft plan", "原文：", "> 研究 first line", ">", "> second line   ", "next"}),
         lines({"- 09:30 #idea #work #科研 **Draft plan**", "  > 研究 first line", "  >", "  > second line", "next"})},
        {lines({"- 09:30 #a b #c", "原文：", "> x"}), lines({"- 09:30 #a **b #c**", "  > x"})},
        {lines({"- 09:30 # x", "原文：", "> y"}), lines({"- 09:30 # **x**", "  > y"})},
        {lines({"- 09:30", "原文：", "> hello world"}), lines({"- 09:30 **hello world**", "  > hello world"})},
        {lines({"- 09:30", "原文：", ">", "  >"}), lines({"- 09:30", "  >", "  >"})},
        {lines({"- 09:30 x", "原文：", "  >   indented"}), lines({"- 09:30 **x**", "  >   indented"})},
        {lines({"- 09:30 #a", "原文：", "> 。"}), lines({"- 09:30 #a", "  > 。"})},
        {lines({"- 09:30 #a ***", "原文：", "> q"}), lines({"- 09:30 #a ", "  > q"})},
        {lines({"- 99:99 x", " 原文： ", "> q", "- 10:00 y", "原文：", "> r"}),
         lines({"- 99:99 **x**", "  > q", "- 10:00 **y**", "  > r"})},
        // Not converted: every line copied.
        {lines({"- 09:30 x", "x", "> q"}), lines({"- 09:30 x", "x", "> q"})},
        {lines({"- 09:30 x", "原文:", "> q"}), lines({"- 09:30 x", "原文:", "> q"})},
        {lines({"- 09:30 x", "原文：", "", "> q"}), lines({"- 09:30 x", "原文：", "", "> q"})},
        {lines({"- 09:30 x", "原文：", ">x"}), lines({"- 09:30 x", "原文：", ">x"})},
        {lines({"  - 09:30 x", "原文：", "> q"}), lines({"  - 09:30 x", "原文：", "> q"})},
        {lines({"- 9:30 x", "原文：", "> q"}), lines({"- 9:30 x", "原文：", "> q"})},
        {lines({"- 09:30, x", "原文：", "> q"}), lines({"- 09:30, x", "原文：", "> q"})},
        {lines({"- 09:30 x", "原文："}), lines({"- 09:30 x", "原文："})},
        {"a\r\nb\r\n", "a\nb"},
        {"", ""},
        {"\n", ""},
        {"tail\r", "tail\r"},
    };
    // The input is streamed on failure, so the message shows which row broke.
    for (const auto& [in, out] : cases) EXPECT_EQ(normalize_legacy_records(in), out) << in;
}

}  // namespace
}  // namespace fennick
