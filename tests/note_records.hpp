#pragma once
// A capture as the tests write it: a fixed time, the content, optional tags and source.
#include <string>
#include <utility>
#include <vector>

#include "storage/record_format.hpp"

namespace fennick::testing {

inline NoteRecord record_of(std::string content, std::vector<std::string> tags = {},
                            SourceType type = SourceType::text) {
    NoteRecord r;
    r.time = "09:30";
    r.content = std::move(content);
    r.tags = std::move(tags);
    r.source_type = type;
    return r;
}

}  // namespace fennick::testing
