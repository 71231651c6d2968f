// A daily note may have been edited by hand or by the notes application: the today view reads
// whatever is there. Every record it shows has a 16-hex-digit id, and a record this program writes
// is read back as exactly one record with its own time, whatever AI answer is written below it.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "common/json.hpp"
#include "common/text.hpp"
#include "common/utf8_path.hpp"
#include "fuzz_check.hpp"
#include "note_format/ai_block.hpp"
#include "note_format/record.hpp"
#include "today_inbox/inbox_parser.hpp"
#include "today_inbox/today_inbox.hpp"

namespace {

// A folder of this process's own for the note the reply reads, removed when the process ends.
struct NotesFolder {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("fennick-fuzz-inbox-" + std::to_string(std::random_device()()));
    NotesFolder() { std::filesystem::create_directories(path); }
    ~NotesFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

bool write_note(const std::filesystem::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    return !out.fail();
}

bool is_record_id(const std::string& id) {
    if (id.size() != 16) return false;
    for (char c : id)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto [note, content] = fennick::fuzz::split_at_nul(fennick::fuzz::as_text(data, size));
    for (const auto& record : fennick::parse_today_records(note)) {
        FUZZ_CHECK(is_record_id(record.id));
        if (fennick::text::is_valid_utf8(note)) {
            FUZZ_CHECK(fennick::text::is_valid_utf8(record.title));
            FUZZ_CHECK(fennick::text::is_valid_utf8(record.preview));
        }
    }
    (void)fennick::read_summary_card(note);
    // The command's reply for the same note: valid JSON whenever the note is valid UTF-8.
    static const NotesFolder folder;
    if (write_note(folder.path / "2026-01-02.md", std::string(note))) {
        const auto reply = fennick::today_inbox_reply_for(fennick::path_utf8(folder.path), "2026-01-02");
        FUZZ_CHECK(reply.ok() == fennick::text::is_valid_utf8(note));
        if (reply.ok()) FUZZ_CHECK(fennick::json::parse(*reply).ok());
    }

    // The text after the NUL, as a capture: written with its record format and read back.
    if (fennick::text::is_valid_utf8(content) && !fennick::text::is_blank(content)) {
        fennick::NoteRecord record;
        record.time = "09:41";
        record.content = std::string(fennick::text::trim(content));
        record.tags = {"fuzz"};
        const std::string written = fennick::format_record(record);
        const auto back = fennick::parse_today_records(written);
        FUZZ_CHECK(back.size() == 1);
        FUZZ_CHECK(back[0].time == "09:41");

        // The same text as the answer of an AI job, below the record it answers.
        const auto answered = fennick::parse_today_records(written + fennick::format_ai_block("h", content));
        FUZZ_CHECK(answered.size() == 1);
        FUZZ_CHECK(answered[0].time == "09:41");
    }
    return 0;
}
