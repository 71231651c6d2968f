/*
 * Decides whether a record gets an AI job and, if so, builds it with its prompt, key, provider,
 * model and output heading. build_ai_job switches on how the processor was resolved: an automatic
 * "no processor" falls back to the active prompt template through build_template_job, while a
 * found processor supplies its own prompt and model. Each path checks everything else first and
 * calls the key lookup last. The overloads taking a fallback key wrap resolve_api_key in a lookup.
 */
#include "ai/ai_job.hpp"

#include <cstdlib>

#include "ai/chat_client.hpp"
#include "common/text.hpp"

namespace fennick {

std::optional<std::string> resolve_api_key(const AppSettings& settings,
                                           const std::optional<std::string>& fallback_key) {
    // A settings key that is empty or only whitespace falls through to the fallback, so a blank
    // field never hides the environment key.
    if (settings.ai.api_key && !text::is_blank(*settings.ai.api_key))
        return std::string(text::trim(*settings.ai.api_key));
    if (fallback_key && !text::is_blank(*fallback_key)) return std::string(text::trim(*fallback_key));
    return std::nullopt;
}

std::optional<TemplateJob> build_template_job(const AppSettings& settings, std::string_view content,
                                              const ApiKeyLookup& key_lookup) {
    if (!settings.ai.enabled) return std::nullopt;
    if (!needs_block_format(content)) return std::nullopt;
    const PromptTemplate* active = nullptr;
    for (const auto& prompt : settings.ai.prompts) {
        if (prompt.id == settings.ai.active_prompt_id) {
            active = &prompt;
            break;
        }
    }
    // An active_prompt_id that matches no template gives no job rather than a default one.
    if (active == nullptr) return std::nullopt;
    auto key = key_lookup();
    if (!key) return std::nullopt;
    return TemplateJob{*active, std::move(*key)};
}

std::optional<AiJob> build_ai_job(const AppSettings& settings, const NoteRecord& record,
                                  const ResolvedProcessor& resolved, const ApiKeyLookup& key_lookup) {
    if (!settings.ai.enabled) return std::nullopt;
    switch (resolved.choice.kind) {
        case ProcessorChoice::Kind::NoProcessor: {
            // Only an automatic resolution may fall back to the template job; an explicit "no
            // processor" choice gives nothing.
            if (!resolved.was_auto) return std::nullopt;
            auto job = build_template_job(settings, record.content, key_lookup);
            if (!job) return std::nullopt;
            return AiJob{std::move(job->prompt), std::move(job->api_key), std::string(DEEPSEEK_PROVIDER),
                         settings.ai.model, std::string(DEFAULT_AI_OUTPUT_HEADING)};
        }
        case ProcessorChoice::Kind::NotFound: return std::nullopt;
        case ProcessorChoice::Kind::Found: {
            auto key = key_lookup();
            if (!key) return std::nullopt;
            const ProcessorTemplate& item = *resolved.choice.processor;
            PromptTemplate prompt{
                item.id, item.name,
                text::is_blank(item.description) ? std::nullopt : std::optional<std::string>(item.description),
                item.prompt};
            return AiJob{std::move(prompt), std::move(*key), item.model_provider, item.model, item.output_heading};
        }
    }
    // Reached only when the kind is none of the three enumerators.
    return std::nullopt;
}

std::optional<TemplateJob> build_template_job(const AppSettings& settings, std::string_view content,
                                              const std::optional<std::string>& fallback_key) {
    return build_template_job(settings, content, [&] { return resolve_api_key(settings, fallback_key); });
}

std::optional<AiJob> build_ai_job(const AppSettings& settings, const NoteRecord& record,
                                  const ResolvedProcessor& processor, const std::optional<std::string>& fallback_key) {
    return build_ai_job(settings, record, processor, [&] { return resolve_api_key(settings, fallback_key); });
}

std::optional<std::string> api_key_from_environment() {
    const char* value = std::getenv("DEEPSEEK_API_KEY");
    // A variable that is not valid UTF-8 counts as unset.
    if (value == nullptr || !text::is_valid_utf8(value)) return std::nullopt;
    return std::string(value);
}

}  // namespace fennick
