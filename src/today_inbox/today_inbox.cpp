#include "today_inbox/today_inbox.hpp"

#include <algorithm>

#include "common/json.hpp"
#include "common/local_time.hpp"
#include "common/text.hpp"
#include "common/utf8_path.hpp"
#include "note_format/summary_block.hpp"
#include "platform/file_io.hpp"
#include "settings/settings_file.hpp"
#include "storage/attachments.hpp"
#include "storage/note_files.hpp"

namespace fennick {
namespace {

constexpr size_t SUMMARY_PREVIEW_LINES = 8;

// The path below save_dir that a note names, normalised lexically; nullopt when it would leave
// attachments/ (a ".." climbing out, an absolute or drive-letter path) or is not an image.
std::optional<std::string> confined_attachment(std::string_view obsidian_path) {
    std::string p(obsidian_path);
    std::replace(p.begin(), p.end(), '\\', '/');
    if (!p.starts_with("attachments/")) return std::nullopt;
    if (p.find('\0') != std::string::npos) return std::nullopt;
    // The extension of the whole path: one that ends in "/" or "/." names no image file.
    const size_t dot = p.rfind('.');
    if (dot == std::string::npos || !is_image_extension(text::ascii_lower(std::string_view(p).substr(dot + 1)))) {
        return std::nullopt;
    }
    std::vector<std::string_view> parts;
    std::string_view rest = p;
    while (!rest.empty()) {
        const size_t slash = rest.find('/');
        const std::string_view part = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (parts.empty()) return std::nullopt;
            parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    if (parts.size() < 2 || parts.front() != "attachments") return std::nullopt;
    std::string out;
    for (std::string_view part : parts) {
        if (!out.empty()) out += '/';
        out += part;
    }
    return out;
}

}  // namespace

std::string local_date_today() { return format_date(local_now()); }

std::optional<InboxSummary> read_summary_card(std::string_view note_text) {
    const auto block = read_summary_block(note_text);
    if (!block) return std::nullopt;
    std::string preview;
    size_t kept = 0;
    // A stamp line the user copied into the text is no part of the card either.
    for (std::string_view line : text::split_lines(block->answer)) {
        const std::string_view t = text::trim(line);
        if (t.empty() || t.starts_with(SUMMARY_STAMP_PREFIX)) continue;
        if (kept) preview += '\n';
        preview += line;
        if (++kept == SUMMARY_PREVIEW_LINES) break;
    }
    const std::string_view trimmed = text::trim(preview);
    if (trimmed.empty()) return std::nullopt;
    return InboxSummary{"今日总览", std::string(trimmed)};
}

InboxRecord resolve_attachments(InboxRecord record, std::string_view save_dir) {
    for (InboxAttachment& a : record.attachments) {
        if (a.obsidian_path.empty()) continue;
        const auto rel = confined_attachment(a.obsidian_path);
        if (!rel) continue;
        // With the system's own separators: the shell opens and compares what it is given.
        std::filesystem::path file = utf8_path(save_dir) / utf8_path(*rel);
        file.make_preferred();
        if (auto kind = file_io::path_kind(file); kind && *kind == file_io::PathKind::file)
            a.file_path = path_text(file);
    }
    return record;
}

namespace {

// The note of `date` read: the inbox but its records, and the note's text (empty without a note).
struct TodayNote {
    TodayInbox inbox;
    std::string text;
};

Result<TodayNote> read_today_note(std::string_view save_dir, std::string_view date) {
    TodayNote note{TodayInbox{std::string(date), std::nullopt, {}, std::nullopt}, {}};
    const auto path = note_path(save_dir, date);
    const auto unreadable = [&](Error why) {
        return std::move(why).context("failed to read today note " + path_text(path));
    };
    // Only a note that is not there yet is an empty day: a folder that cannot be looked into, or a
    // file in the folder's place, would otherwise pass for one while no capture can be saved.
    auto kind = file_io::path_kind(path);
    if (!kind) return unreadable(std::move(kind).error());
    if (*kind == file_io::PathKind::missing) {
        if (!save_dir.empty()) {
            auto folder = file_io::path_kind(utf8_path(save_dir));
            if (!folder) return unreadable(std::move(folder).error());
            if (*folder == file_io::PathKind::file || *folder == file_io::PathKind::other)
                return unreadable(file_io::not_a_folder());
        }
        return note;
    }
    auto text = read_utf8_file(path);
    if (!text) return unreadable(std::move(text).error());
    note.text = std::move(*text);
    note.inbox.summary = read_summary_card(note.text);
    note.inbox.file_path = path_text(path);
    return note;
}

Result<std::string> today_save_dir() {
    FENNICK_TRY_ASSIGN(AppSettings settings, load_user_settings(StoredKey::on_demand));
    return std::move(settings.save_dir);
}

// The reply is written straight into its text (a tree of ten thousand records costs more than the
// note's parsing), with the shared string escaper: the bytes of the shared writer.
void put_optional(std::string& out, const std::optional<std::string>& s) {
    if (s)
        json::append_quoted(out, *s);
    else
        out += "null";
}

void put_record(std::string& out, const InboxRecord& r) {
    out += "{\"id\":";
    json::append_quoted(out, r.id);
    out += ",\"time\":";
    json::append_quoted(out, r.time);
    out += ",\"title\":";
    json::append_quoted(out, r.title);
    out += ",\"tags\":[";
    for (size_t i = 0; i < r.tags.size(); ++i) {
        if (i) out += ',';
        json::append_quoted(out, r.tags[i]);
    }
    out += "],\"body\":";
    json::append_quoted(out, r.body);
    out += ",\"preview\":";
    json::append_quoted(out, r.preview);
    out += ",\"is_long\":";
    out += r.is_long ? "true" : "false";
    out += ",\"has_attachment\":";
    out += r.has_attachment ? "true" : "false";
    out += ",\"attachments\":[";
    for (size_t i = 0; i < r.attachments.size(); ++i) {
        if (i) out += ',';
        out += "{\"obsidian_path\":";
        json::append_quoted(out, r.attachments[i].obsidian_path);
        out += ",\"file_path\":";
        put_optional(out, r.attachments[i].file_path);
        out += '}';
    }
    out += "]}";
}

void put_inbox_head(std::string& out, const TodayInbox& inbox) {
    out += "{\"date\":";
    json::append_quoted(out, inbox.date);
    out += ",\"file_path\":";
    put_optional(out, inbox.file_path);
    out += ",\"records\":[";
}

void put_inbox_tail(std::string& out, const TodayInbox& inbox) {
    out += "],\"summary\":";
    if (inbox.summary) {
        out += "{\"title\":";
        json::append_quoted(out, inbox.summary->title);
        out += ",\"preview\":";
        json::append_quoted(out, inbox.summary->preview);
        out += '}';
    } else {
        out += "null";
    }
    out += '}';
}

Error too_large_to_show(const TodayNote& note, size_t max_bytes) {
    return Error::make("today note " + note.inbox.file_path.value_or("") + " is too large to show (" +
                       text::mebibytes(note.text.size()) + "): its records come to more than " +
                       text::mebibytes(max_bytes) + ", the most the today view takes");
}

Error nobody_waits() { return Error::make("stopped reading today's note: nobody waits for it any more"); }

}  // namespace

Result<std::string> today_inbox_reply_for(std::string_view save_dir, std::string_view date, size_t max_bytes,
                                          StopToken stop) {
    if (stop.stop_requested()) return nobody_waits();
    FENNICK_TRY_ASSIGN(const auto note, read_today_note(save_dir, date));
    if (stop.stop_requested()) return nobody_waits();
    const TodayRecords records(note.text);
    std::string out;
    // Room for the usual reply (keys, id and time, title, body and preview drawn from the text);
    // what is reserved and never written costs no memory.
    out.reserve(std::min(256 + records.size() * 192 + note.text.size() * 3, max_bytes + 1));
    put_inbox_head(out, note.inbox);
    for (size_t i = 0; i < records.size(); ++i) {
        if (stop.stop_requested()) return nobody_waits();
        if (i) out += ',';
        put_record(out, resolve_attachments(records.build(i), save_dir));
        if (out.size() > max_bytes) return too_large_to_show(note, max_bytes);
    }
    put_inbox_tail(out, note.inbox);
    if (out.size() > max_bytes) return too_large_to_show(note, max_bytes);
    return out;
}

Result<std::string> today_inbox_reply(StopToken stop) {
    FENNICK_TRY_ASSIGN(const std::string save_dir, today_save_dir());
    return today_inbox_reply_for(save_dir, local_date_today(), MAX_TODAY_INBOX_REPLY_BYTES, std::move(stop));
}

}  // namespace fennick
