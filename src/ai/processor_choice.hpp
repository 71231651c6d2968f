#pragma once
// Which processor a text capture gets ("none", "auto" by keyword rules, or an id) and the tags
// the chosen processor adds. Pure functions of the settings as the caller loaded them.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "note_format/record.hpp"
#include "settings/defaults.hpp"
#include "settings/settings_records.hpp"

namespace fennick {

struct ProcessorChoice {
    enum class Kind { NoProcessor, NotFound, Found };
    Kind kind = Kind::NoProcessor;
    std::optional<ProcessorTemplate> processor;  // set exactly when Found
};

struct ResolvedProcessor {
    ProcessorChoice choice;
    bool was_auto = false;  // the resolved id was exactly "auto"
};

// One row of the table by which "auto" chooses for a long text.
struct AutoProcessorRule {
    bool lower_cased;  // searched in the ASCII-lower-cased trimmed content
    std::vector<std::string_view> keywords;
    std::string_view processor_id;
};
const std::vector<AutoProcessorRule>& auto_processor_rules();
inline constexpr std::string_view AUTO_FALLBACK_PROCESSOR_ID = THOUGHT_CARD_ID;
inline constexpr size_t AUTO_MIN_CHARACTERS = 101;

// The first enabled item of that id with a non-blank prompt.
ProcessorChoice find_processor(const std::vector<ProcessorTemplate>& items, std::string_view id);

// `id` is trimmed and not blank.
ProcessorChoice select_processor(const AppSettings& settings, const NoteRecord& record, std::string_view id);

// The request's id (absent: the default manual processor), trimmed; blank or "none": no processor.
// Resolved once per capture (it depends on the content alone, not on the tags), then handed to
// prepare_record and build_ai_job.
ResolvedProcessor resolve_processor(const AppSettings& settings, const NoteRecord& record,
                                    const std::optional<std::string>& processor_id);

// The processor's default tags appended verbatim, skipping those that do not normalise or whose
// normalised form is already in the list.
std::vector<std::string> add_processor_tags(std::vector<std::string> tags,
                                            const std::optional<ProcessorTemplate>& processor);

// Keyword tags merged, then the default tags of the processor resolved for the record; runs
// whether AI is on or not.
NoteRecord prepare_record(NoteRecord record, const ResolvedProcessor& processor);

}  // namespace fennick
