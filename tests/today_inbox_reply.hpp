#pragma once
// The today view's reply, read back into its tree: tests look at what today_inbox_reply_for (the
// path the command takes) answers, field by field.
#include <string>
#include <utility>

#include "common/json.hpp"
#include "common/result.hpp"
#include "today_inbox/today_inbox.hpp"

namespace fennick::testing {

// The inbox's tree made with the shared JSON writer: what the reply's bytes must be.
inline json::Json today_inbox_json(const TodayInbox& inbox) {
    using json::Json;
    Json records = Json::array();
    for (const auto& rec : inbox.records) {
        Json atts = Json::array();
        for (const auto& a : rec.attachments) {
            Json ja = Json::object();
            ja["obsidian_path"] = a.obsidian_path;
            ja["file_path"] = a.file_path ? Json(*a.file_path) : Json(nullptr);
            atts.push_back(ja);
        }
        Json jr = Json::object();
        jr["id"] = rec.id;
        jr["time"] = rec.time;
        jr["title"] = rec.title;
        jr["tags"] = rec.tags;
        jr["body"] = rec.body;
        jr["preview"] = rec.preview;
        jr["is_long"] = rec.is_long;
        jr["has_attachment"] = rec.has_attachment;
        jr["attachments"] = atts;
        records.push_back(jr);
    }
    Json j = Json::object();
    j["date"] = inbox.date;
    j["file_path"] = inbox.file_path ? Json(*inbox.file_path) : Json(nullptr);
    j["records"] = records;
    if (inbox.summary) {
        Json summary = Json::object();
        summary["title"] = inbox.summary->title;
        summary["preview"] = inbox.summary->preview;
        j["summary"] = summary;
    } else {
        j["summary"] = nullptr;
    }
    return j;
}

// A reply read back into the inbox it was written from (its error as it is).
inline Result<TodayInbox> today_inbox_from_reply(Result<std::string> reply) {
    if (!reply) return std::move(reply).error();
    FENNICK_TRY_ASSIGN(const json::Value parsed, json::parse(*reply));
    const json::Json j = json::to_json(parsed);
    const auto optional_text = [](const json::Json& v) {
        return v.is_null() ? std::nullopt : std::optional<std::string>(v.get<std::string>());
    };
    TodayInbox inbox{j.at("date").get<std::string>(), optional_text(j.at("file_path")), {}, std::nullopt};
    for (const json::Json& jr : j.at("records")) {
        InboxRecord r;
        r.id = jr.at("id").get<std::string>();
        r.time = jr.at("time").get<std::string>();
        r.title = jr.at("title").get<std::string>();
        r.tags = jr.at("tags").get<std::vector<std::string>>();
        r.body = jr.at("body").get<std::string>();
        r.preview = jr.at("preview").get<std::string>();
        r.is_long = jr.at("is_long").get<bool>();
        r.has_attachment = jr.at("has_attachment").get<bool>();
        for (const json::Json& ja : jr.at("attachments"))
            r.attachments.push_back(
                InboxAttachment{ja.at("obsidian_path").get<std::string>(), optional_text(ja.at("file_path"))});
        inbox.records.push_back(std::move(r));
    }
    if (const json::Json& s = j.at("summary"); !s.is_null())
        inbox.summary = InboxSummary{s.at("title").get<std::string>(), s.at("preview").get<std::string>()};
    return inbox;
}

// The inbox of the note of `date` in `save_dir`, as the command answers it.
inline Result<TodayInbox> today_inbox_of(std::string_view save_dir, std::string_view date) {
    return today_inbox_from_reply(today_inbox_reply_for(save_dir, date));
}

}  // namespace fennick::testing
