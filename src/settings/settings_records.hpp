#pragma once
// The settings records: plain values, fields in the order they are written as JSON.
#include <optional>
#include <string>
#include <vector>

namespace fennick {

struct HotkeySettings {
    std::string show_capture;
    std::string quick_append_clipboard;
    bool operator==(const HotkeySettings&) const = default;
};

struct PromptTemplate {
    std::string id;
    std::string name;
    std::optional<std::string> description;
    std::string body;  // may hold {{content}}, {{tags}}, {{source_type}}, {{date}}, {{time}}
    bool operator==(const PromptTemplate&) const = default;
};

struct AiSettings {
    bool enabled = false;
    std::optional<std::string> api_key;  // kept in the credential store at rest, never in the file
    std::string model;
    std::string active_prompt_id;
    std::vector<PromptTemplate> prompts;
    bool operator==(const AiSettings&) const = default;
};

struct ProcessorTemplate {
    std::string id;  // "none" and "auto" are reserved
    std::string name;
    std::string description;
    bool enabled = false;
    std::vector<std::string> default_tags;
    std::string output_heading;
    std::string model_provider;
    std::string model;
    std::string prompt;
    bool operator==(const ProcessorTemplate&) const = default;
};

struct ProcessorSettings {
    std::string default_manual_processor_id;
    std::string default_quick_append_processor_id;
    std::vector<ProcessorTemplate> items;
    bool operator==(const ProcessorSettings&) const = default;
};

struct DailySummarySettings {
    bool enabled = false;
    std::string run_after;  // "HH:MM", local time
    bool operator==(const DailySummarySettings&) const = default;
};

struct AppSettings {
    std::string save_dir;
    HotkeySettings hotkeys;
    std::vector<std::string> tags;
    AiSettings ai;
    ProcessorSettings processors;
    DailySummarySettings daily_summary;
    bool operator==(const AppSettings&) const = default;
};

}  // namespace fennick
