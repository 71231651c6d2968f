#pragma once
// Whether a prepared text record is sent to the chat-completions service, and with what.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "ai/processor_choice.hpp"
#include "note_format/record.hpp"
#include "settings/settings_records.hpp"

namespace fennick {

inline constexpr std::string_view DEFAULT_AI_OUTPUT_HEADING = "AI 整理";

struct AiJob {
    PromptTemplate template_;  // its body is the prompt to render
    std::string api_key;       // trimmed, never blank
    std::string model_provider;
    std::string model;
    std::string output_heading;
};

struct TemplateJob {
    PromptTemplate prompt;
    std::string api_key;
};

// The settings' key when not blank, else the fallback (DEEPSEEK_API_KEY) when not blank; trimmed.
std::optional<std::string> resolve_api_key(const AppSettings& settings, const std::optional<std::string>& fallback_key);

// The key for a job, asked for only once a job needs one (it may have to ask the credential store).
using ApiKeyLookup = std::function<std::optional<std::string>()>;

// The active prompt template for a short multi-line, code- or error-like text under "auto".
std::optional<TemplateJob> build_template_job(const AppSettings& settings, std::string_view content,
                                              const ApiKeyLookup& key);

// The job for the record and the processor resolved for it (resolve_processor).
std::optional<AiJob> build_ai_job(const AppSettings& settings, const NoteRecord& record,
                                  const ResolvedProcessor& processor, const ApiKeyLookup& key);

// The same with the key resolved from the settings as they are and `fallback_key`.
std::optional<TemplateJob> build_template_job(const AppSettings& settings, std::string_view content,
                                              const std::optional<std::string>& fallback_key);
std::optional<AiJob> build_ai_job(const AppSettings& settings, const NoteRecord& record,
                                  const ResolvedProcessor& processor, const std::optional<std::string>& fallback_key);

// DEEPSEEK_API_KEY, or nullopt when absent or not valid UTF-8 text.
std::optional<std::string> api_key_from_environment();

}  // namespace fennick
