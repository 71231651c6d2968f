// Placeholder bodies; replaced file by file.
#include "storage/attachments.hpp"
#include "storage/legacy_records.hpp"
#include "storage/note_files.hpp"
#include "storage/note_lock.hpp"
#include "storage/record_format.hpp"
#include "storage/summary_blocks.hpp"
#include "storage/tags.hpp"

namespace fennick {
// The single definition of the mutex declared extern in note_lock.hpp; the NoteWriteLock
// constructor locks this one object.
std::mutex NOTE_FILE_LOCK;
// The function-local static is built once on first call and returned by reference, so all callers
// share one vector; nothing here adds to it, so it is empty.
const std::vector<KeywordTagGroup>& keyword_tag_groups() { static std::vector<KeywordTagGroup> g; return g; }
std::optional<std::string> normalize_tag(std::string_view) { return std::nullopt; }
// Gives no keyword tags for any text; add_keyword_label below leaves the vector unchanged.
std::vector<std::string> keyword_tags(std::string_view) { return {}; }
void add_keyword_label(std::vector<std::string>&, std::string_view, std::string_view, const std::vector<std::string_view>&) {}
// Takes the tags by value and returns them unchanged, so a caller can move its vector in and back
// out.
std::vector<std::string> merge_keyword_tags(std::vector<std::string> tags, std::string_view) { return tags; }
// The lone "\n" still meets the header's rule that a record's text ends with "\n".
std::string format_record(const NoteRecord&) { return "\n"; }
bool needs_block_format(std::string_view) { return false; }
std::optional<std::string> record_title(std::string_view) { return std::nullopt; }
void push_unique_tag(std::vector<std::string>&, std::string_view) {}
std::vector<std::string> format_hashtags(std::vector<std::string> tags) { return tags; }
// The member initializer locks NOTE_FILE_LOCK through process_lock_, blocking until it is free; no
// lock file is opened, so locked_ stays null.
NoteWriteLock::NoteWriteLock(const std::filesystem::path&) : process_lock_(NOTE_FILE_LOCK) {}
// The defaulted destructor releases NOTE_FILE_LOCK when process_lock_ is destroyed.
NoteWriteLock::~NoteWriteLock() = default;
bool NoteWriteLock::held_by_this_thread() { return false; }
std::filesystem::path note_lock_file_path(const std::filesystem::path& p) { return p; }
// Joins folder and file name with path's operator/: save_dir "vault" and date "d1" give vault,
// separator, "d1.md".
std::filesystem::path note_path(std::string_view save_dir, std::string_view date) { return std::filesystem::path(save_dir) / (std::string(date) + ".md"); }
std::string processor_marker_line(std::string_view) { return {}; }
std::string format_ai_block(std::string_view, std::string_view) { return {}; }
Result<std::filesystem::path> append_record(std::string_view, std::string_view, const NoteRecord&) { return fail("todo"); }
Result<std::filesystem::path> append_record_with_marker(std::string_view, std::string_view, const NoteRecord&, std::string_view) { return fail("todo"); }
Result<std::filesystem::path> insert_ai_output(std::string_view, std::string_view, std::string_view, std::string_view, std::string_view) { return fail("todo"); }
Result<void> rewrite_note(const std::filesystem::path&, std::string_view) { return fail("todo"); }
Result<void> append_to_file(const std::filesystem::path&, std::string_view) { return fail("todo"); }
Result<std::string> read_utf8_file(const std::filesystem::path&) { return fail("todo"); }
// No extension counts as an image here.
bool is_image_extension(std::string_view) { return false; }
std::filesystem::path attachment_path(std::string_view, std::string_view, std::string_view, std::string_view) { return {}; }
std::filesystem::path unique_attachment_path(std::string_view, std::string_view, std::string_view, std::string_view) { return {}; }
Result<std::string> save_png_attachment(std::string_view, std::string_view, std::string_view, const std::string&, uint32_t, uint32_t) { return fail("todo"); }
Result<std::string> copy_image_attachment(std::string_view, std::string_view, std::string_view, const std::filesystem::path&) { return fail("todo"); }
// Ignores the vault and returns the file's path as its native string.
std::string vault_relative_path(std::string_view, const std::filesystem::path& f) { return f.string(); }
size_t find_marker_line(std::string_view, std::string_view, size_t) { return std::string_view::npos; }
bool has_summary_markers(std::string_view) { return false; }
std::optional<size_t> last_heading_before(std::string_view, size_t, std::string_view) { return std::nullopt; }
std::string remove_summary_blocks(std::string_view t) { return std::string(t); }
// Returns a copy of the text, unchanged.
std::string normalize_legacy_records(std::string_view t) { return std::string(t); }
}  // namespace fennick
