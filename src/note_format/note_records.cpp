#include "note_format/note_records.hpp"

#include <algorithm>
#include <functional>

#include "common/text.hpp"
#include "note_format/legacy_records.hpp"
#include "note_format/summary_block.hpp"

namespace fennick {

NoteRecords::NoteRecords(std::string_view note_text) {
    std::string_view cleaned = remove_summary_blocks_into(note_text, without_summary_);
    // Without an old-style record the conversion would only rejoin the same lines, unless a line
    // ends in "\r\r\n": rejoined with "\n", such a line sheds a second "\r" when read.
    static constexpr std::string_view SOURCE_LINE = "原文：";
    // Its first byte starts every third Chinese character: a plain find would stop at each.
    const std::boyer_moore_horspool_searcher source_line(SOURCE_LINE.begin(), SOURCE_LINE.end());
    if (cleaned.find("\r\r\n") != std::string_view::npos ||
        std::search(cleaned.begin(), cleaned.end(), source_line) != cleaned.end()) {
        converted_ = normalize_legacy_records(cleaned);
        cleaned = converted_;
    }
    const std::vector<std::string_view> lines = text::split_lines(cleaned);
    // Reserved, not touched: no list is copied as it grows.
    records_.reserve(lines.size());
    body_lines_.reserve(lines.size());
    for (std::string_view line : lines) {
        if (auto header = parse_record_header(line)) {
            records_.push_back(
                Found{*header, {body_lines_.size(), body_lines_.size()}, {embed_lines_.size(), embed_lines_.size()}});
            continue;
        }
        if (records_.empty()) continue;
        if (auto b = quote_line_text(line)) {
            body_lines_.push_back(*b);
            records_.back().body.end = body_lines_.size();
        } else if (text::trim_start(line).starts_with("![[")) {
            embed_lines_.push_back(line);
            records_.back().embed_lines.end = embed_lines_.size();
        }
    }
}

NoteRecords::Record NoteRecords::operator[](size_t i) const {
    const Found& f = records_[i];
    const std::span<const std::string_view> body(body_lines_), embeds(embed_lines_);
    return Record{f.header, body.subspan(f.body.begin, f.body.end - f.body.begin),
                  embeds.subspan(f.embed_lines.begin, f.embed_lines.end - f.embed_lines.begin)};
}

}  // namespace fennick
