#include "storage/note_files.hpp"

#include <cstdint>

#include "common/text.hpp"
#include "common/utf8_path.hpp"
#include "note_format/ai_block.hpp"
#include "note_format/pending_marker.hpp"
#include "note_format/record.hpp"
#include "platform/file_io.hpp"

namespace fennick {
namespace {

using file_io::OpenMode;

Result<void> create_save_dir(std::string_view save_dir) {
    if (save_dir.empty()) return {};  // the note is then a bare file name in the working folder
    return file_io::create_folders(utf8_path(save_dir))
        .context("failed to create storage directory " + std::string(save_dir));
}

// Returns the note open for appending, its bytes written but not yet flushed.
Result<file_io::File> append_bytes(const std::filesystem::path& path, std::string_view text, std::string_view save_dir);

// Reported saved only once on disk: the bytes, and the note's entry in its folder when it is new.
Result<void> flush_and_close(file_io::File& file, const std::filesystem::path& path) {
    auto synced = file_io::sync_data(file, path);
    auto closed = file.close();
    if (synced && !closed) synced = std::move(closed);
    if (synced && file.created()) synced = file_io::sync_folder(path.parent_path());
    return std::move(synced).context("failed to append to note file " + path_text(path));
}

// The folder is made only when the note cannot be opened for want of it: the same outcome as
// creating it first, one system call less on every capture. The flush comes after the lock is
// released, so that captures do not queue behind each other's disk writes.
Result<std::filesystem::path> append_locked(std::string_view save_dir, std::string_view date,
                                            const std::string& bytes) {
    auto path = note_path(save_dir, date);
    Result<file_io::File> appended = [&] {
        NoteWriteLock lock(path);
        return append_bytes(path, bytes, save_dir);
    }();
    if (!appended) return std::move(appended).error();
    FENNICK_TRY(flush_and_close(*appended, path));
    return path;
}

Result<file_io::File> append_bytes(const std::filesystem::path& path, std::string_view text,
                                   std::string_view save_dir) {
    file_io::OpenFault fault{};
    auto opened = file_io::open_file(path, OpenMode::append, &fault);
    if (!opened && fault == file_io::OpenFault::missing_folder && !save_dir.empty()) {
        FENNICK_TRY(create_save_dir(save_dir));
        opened = file_io::open_file(path, OpenMode::append);
    }
    if (!opened) return std::move(opened).error().context("failed to open note file for append " + path_text(path));
    file_io::File& file = *opened;
    size_t done = 0;
    auto written = file_io::write_all(file, text, &done);
    if (!written) {
        // Cut a torn record off again, so the next capture does not get glued onto it. The size
        // before the write is the size now less what went out: every writer we coordinate with
        // is held off by the note's locks.
        auto size = file_io::file_size(file);
        if (done > 0 && size && *size >= done) (void)file_io::truncate_file(file, *size - done);
        return std::move(written).error().context("failed to append to note file " + path_text(path));
    }
    return opened;
}

}  // namespace

std::filesystem::path note_path(std::string_view save_dir, std::string_view date) {
    return utf8_path(save_dir) / utf8_path(std::string(date) + ".md");
}

Result<void> append_to_file(const std::filesystem::path& path, std::string_view text) {
    FENNICK_TRY_ASSIGN(file_io::File file, append_bytes(path, text, {}));
    return flush_and_close(file, path);
}

Result<std::string> read_utf8_file(const std::filesystem::path& path) {
    FENNICK_TRY_ASSIGN(file_io::File file, file_io::open_file(path, OpenMode::read));
    std::string out;
    auto size = file_io::file_size(file);
    const size_t expected = size ? static_cast<size_t>(*size) : 0;
    // Read straight into the string; it grows when the file grew meanwhile.
    out.resize(expected + 1);
    size_t done = 0;
    for (;;) {
        if (done == out.size()) out.resize(out.size() * 2);
        FENNICK_TRY_ASSIGN(const size_t n, file_io::read_some(file, out.data() + done, out.size() - done));
        if (n == 0) break;
        done += n;
    }
    out.resize(done);
    if (!text::is_valid_utf8(out)) return fail("stream did not contain valid UTF-8");
    return out;
}

Result<std::filesystem::path> append_record(std::string_view save_dir, std::string_view date,
                                            const NoteRecord& record) {
    return append_locked(save_dir, date, format_record(record));
}

Result<std::filesystem::path> append_record_with_marker(std::string_view save_dir, std::string_view date,
                                                        const NoteRecord& record, std::string_view record_id) {
    return append_locked(save_dir, date, format_record(record) + processor_marker_line(record_id));
}

Result<std::filesystem::path> insert_ai_output(std::string_view save_dir, std::string_view date,
                                               std::string_view record_id, std::string_view output_heading,
                                               std::string_view answer) {
    FENNICK_TRY(create_save_dir(save_dir));
    auto path = note_path(save_dir, date);
    const std::string marker = processor_marker_line(record_id);
    const std::string block = format_ai_block(output_heading, answer);

    NoteWriteLock lock(path);
    auto note = read_utf8_file(path);
    if (!note) return std::move(note).error().context("failed to read note file " + path_text(path));
    std::string& text = *note;
    const size_t at = find_processor_marker(text, marker);
    if (at == std::string::npos) {
        FENNICK_TRY(append_to_file(path, block));
        return path;
    }
    text.replace(at, marker.size(), block);
    if (auto w = file_io::replace_file_atomically(path, text); !w) {
        return std::move(w).error().context("failed to update note file " + path_text(path));
    }
    return path;
}

Result<void> rewrite_note(const std::filesystem::path& path, std::string_view text) {
    NoteFileFlock flock(path);  // the caller holds NOTE_FILE_LOCK (or a NoteWriteLock, which has both)
    if (auto w = file_io::replace_file_atomically(path, text); !w) {
        return std::move(w).error().context("failed to update note file " + path_text(path));
    }
    return {};
}

}  // namespace fennick
