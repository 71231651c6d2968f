#include "today_inbox/today_inbox.hpp"

#include <algorithm>
#include <ctime>

#include <sys/stat.h>

#include "common/json.hpp"
#include "common/text.hpp"
#include "settings/settings_file.hpp"
#include "storage/attachments.hpp"
#include "storage/note_files.hpp"
#include "storage/summary_blocks.hpp"

namespace fennick {
namespace {

constexpr size_t SUMMARY_PREVIEW_LINES = 8;
constexpr std::string_view STAMP_PREFIX = "生成时间：";

std::string path_text(const std::filesystem::path& p) { return text::to_valid_utf8(p.native()); }

// The path below save_dir that a note names, normalised lexically; nullopt when it would leave
// attachments/ (a ".." climbing out, an absolute or drive-letter path) or is not an image.
std::optional<std::string> confined_attachment(std::string_view obsidian_path) {
    std::string p(obsidian_path);
    std::replace(p.begin(), p.end(), '\\', '/');
    if (!text::starts_with(p, "attachments/")) return std::nullopt;
    if (p.find('\0') != std::string::npos) return std::nullopt;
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
    const std::string_view name = parts.back();
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || !is_image_extension(text::ascii_lower(name.substr(dot + 1)))) {
        return std::nullopt;
    }
    std::string out;
    for (std::string_view part : parts) {
        if (!out.empty()) out += '/';
        out += part;
    }
    return out;
}

}  // namespace

std::string local_date_today() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
    return buf;
}

std::optional<InboxSummary> read_summary_card(std::string_view note_text) {
    const size_t start = find_marker_line(note_text, SUMMARY_START_MARKER);
    if (start == std::string_view::npos) return std::nullopt;
    const size_t inner_start = start + SUMMARY_START_MARKER.size();
    const size_t end = find_marker_line(note_text, SUMMARY_END_MARKER, inner_start);
    if (end == std::string_view::npos) return std::nullopt;
    const std::string_view inner = text::trim(note_text.substr(inner_start, end - inner_start));
    std::string preview;
    size_t kept = 0;
    for (std::string_view line : text::split_lines(inner)) {
        const std::string_view t = text::trim(line);
        if (t.empty() || text::starts_with(t, STAMP_PREFIX)) continue;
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
        std::string file;
        file.reserve(save_dir.size() + 1 + rel->size());
        file += save_dir;
        if (!file.empty() && file.back() != '/') file += '/';
        file += *rel;
        struct stat st {};
        if (::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode)) a.file_path = text::to_valid_utf8(file);
    }
    return record;
}

Result<TodayInbox> build_today_inbox_for(std::string_view save_dir, std::string_view date) {
    TodayInbox inbox{std::string(date), std::nullopt, {}, std::nullopt};
    const auto path = note_path(save_dir, date);
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return inbox;
    auto note = read_utf8_file(path);
    if (!note) return std::move(note).error().context("failed to read today note " + path_text(path));
    inbox.summary = read_summary_card(*note);
    inbox.records = parse_today_records(*note);
    for (InboxRecord& r : inbox.records) r = resolve_attachments(std::move(r), save_dir);
    inbox.file_path = path_text(path);
    return inbox;
}

Result<TodayInbox> build_today_inbox() {
    auto path = settings_path();
    if (!path) return std::move(path).error();
    auto settings = load_settings(*path);
    if (!settings) return std::move(settings).error();
    return build_today_inbox_for(settings->save_dir, local_date_today());
}

std::string today_inbox_to_json(const TodayInbox& inbox) {
    using json::Json;
    Json records = Json::array();
    for (const InboxRecord& r : inbox.records) {
        Json attachments = Json::array();
        for (const InboxAttachment& a : r.attachments) {
            Json ja = Json::object();
            ja["obsidian_path"] = a.obsidian_path;
            ja["file_path"] = a.file_path ? Json(*a.file_path) : Json(nullptr);
            attachments.push_back(std::move(ja));
        }
        Json jr = Json::object();
        jr["id"] = r.id;
        jr["time"] = r.time;
        jr["title"] = r.title;
        jr["tags"] = r.tags;
        jr["body"] = r.body;
        jr["preview"] = r.preview;
        jr["is_long"] = r.is_long;
        jr["has_attachment"] = r.has_attachment;
        jr["attachments"] = std::move(attachments);
        records.push_back(std::move(jr));
    }
    Json j = Json::object();
    j["date"] = inbox.date;
    j["file_path"] = inbox.file_path ? Json(*inbox.file_path) : Json(nullptr);
    j["records"] = std::move(records);
    if (inbox.summary) {
        Json s = Json::object();
        s["title"] = inbox.summary->title;
        s["preview"] = inbox.summary->preview;
        j["summary"] = std::move(s);
    } else {
        j["summary"] = nullptr;
    }
    return json::to_compact(j);
}

}  // namespace fennick
