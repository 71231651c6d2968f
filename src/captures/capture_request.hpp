#pragma once
// What a capture is asked to save and what it answers: the records the pages' commands and the
// hotkeys hand to the capture use cases (commands/command_args.hpp reads them from JSON).
#include <optional>
#include <string>
#include <vector>

#include "note_format/source_type.hpp"

namespace fennick {

struct SaveTextRequest {
    std::string content;
    std::vector<std::string> tags;
    SourceType source_type = SourceType::text;
    std::optional<std::string> processor_id;
};

struct SaveImageRequest {
    std::string source_file_path;
    std::string note;
    std::vector<std::string> tags;
    std::optional<std::string> processor_id;  // read, never used
};

struct SaveClipboardImageRequest {
    std::string note;
    std::vector<std::string> tags;
    std::optional<std::string> processor_id;
};

struct SaveResult {
    std::string file_path;
    bool ai_started = false;
};

}  // namespace fennick
