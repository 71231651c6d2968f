#pragma once
// The records of a note's text as its readers see them: summary blocks removed, old-style records
// converted, then each record's first line (parse_record_header) with the quote lines and the
// embed lines below it up to the next record. Lines before the first record belong to none; every
// other line (blank, a marker, an AI block's) is no part of a record.
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "note_format/record.hpp"

namespace fennick {

// Refers to the text, which must outlive it. Holds views, not copies: a day of 50,000 records is
// read without a string per line.
class NoteRecords {
public:
    explicit NoteRecords(std::string_view note_text);
    NoteRecords(const NoteRecords&) = delete;  // holds views into its own strings
    NoteRecords& operator=(const NoteRecords&) = delete;

    struct Record {
        RecordHeader header;
        std::span<const std::string_view> body;         // the quote lines' texts (quote_line_text)
        std::span<const std::string_view> embed_lines;  // lines that start with an embed, as they are
    };

    size_t size() const { return records_.size(); }
    // Record i in the order of the note.
    Record operator[](size_t i) const;

private:
    struct LineSpan {
        size_t begin = 0, end = 0;
    };
    struct Found {
        RecordHeader header;
        LineSpan body;
        LineSpan embed_lines;
    };

    std::string without_summary_, converted_;
    // The records' lines go in order, so one list of each kind holds them all.
    std::vector<std::string_view> body_lines_, embed_lines_;
    std::vector<Found> records_;
};

}  // namespace fennick
