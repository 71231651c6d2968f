#pragma once
// A capture as the tests write it: a time of day, the content, optional tags, source and attachments.
#include <string>
#include <utility>
#include <vector>

#include "note_format/record.hpp"

namespace fennick::testing {

inline NoteRecord record_at(std::string time, std::string content, std::vector<std::string> tags = {},
                            SourceType type = SourceType::text, std::vector<std::string> attachments = {}) {
    NoteRecord r;
    r.time = std::move(time);
    r.content = std::move(content);
    r.tags = std::move(tags);
    r.attachments = std::move(attachments);
    r.source_type = type;
    return r;
}

// The same at 09:30.
inline NoteRecord record_of(std::string content, std::vector<std::string> tags = {},
                            SourceType type = SourceType::text) {
    return record_at("09:30", std::move(content), std::move(tags), type);
}

}  // namespace fennick::testing
