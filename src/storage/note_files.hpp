#pragma once
// The daily note files: appends, AI answers in place of their markers, whole-note rewrites, under
// the note's lock. The text they write is note_format/'s.
#include <filesystem>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "note_format/record.hpp"
#include "storage/note_lock.hpp"

namespace fennick {

// save_dir joined with "YYYY-MM-DD.md".
std::filesystem::path note_path(std::string_view save_dir, std::string_view date);

// Appends the formatted record to the note of `date`; returns the note's path.
Result<std::filesystem::path> append_record(std::string_view save_dir, std::string_view date, const NoteRecord& record);

// The record and its pending-processor marker line (note_format/pending_marker.hpp) in one write.
Result<std::filesystem::path> append_record_with_marker(std::string_view save_dir, std::string_view date,
                                                        const NoteRecord& record, std::string_view record_id);

// Replaces the record's marker line by the AI block (note_format/ai_block.hpp), or appends the
// block when the marker is gone.
Result<std::filesystem::path> insert_ai_output(std::string_view save_dir, std::string_view date,
                                               std::string_view record_id, std::string_view output_heading,
                                               std::string_view answer);

// Replaces the note's whole content atomically (new file in the same folder, renamed over it),
// keeping its permissions. The caller holds NOTE_FILE_LOCK across its read of the note and this
// call; here only the cross-process half of the note's lock is taken (NoteFileFlock), which does
// nothing when the caller's lock is a NoteWriteLock on this note.
Result<void> rewrite_note(const std::filesystem::path& path, std::string_view text);

// Appends exactly `text`, creating the file; on a failed write the file is cut back to its old size.
// The caller holds the note's NoteWriteLock.
Result<void> append_to_file(const std::filesystem::path& path, std::string_view text);

// Reads a whole file that must be valid UTF-8 (the error's text is the system's).
Result<std::string> read_utf8_file(const std::filesystem::path& path);

}  // namespace fennick
