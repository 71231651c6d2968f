#pragma once
// How one daily-summary attempt ended (errors travel beside it), and the text shown for it.
#include <string>

namespace fennick {

enum class SummaryOutcomeKind {
    Busy,
    Disabled,
    AiDisabled,
    NotYetTime,
    NoNoteFile,
    AlreadySummarized,
    NoRecords,
    MissingApiKey,
    Done,
};

struct SummaryOutcome {
    SummaryOutcomeKind kind = SummaryOutcomeKind::Busy;
    std::string date;  // Done only: the summarised date, "%Y-%m-%d"
    bool operator==(const SummaryOutcome&) const = default;
};

inline SummaryOutcome outcome(SummaryOutcomeKind kind) { return SummaryOutcome{kind, {}}; }
inline SummaryOutcome done_outcome(std::string date) {
    return SummaryOutcome{SummaryOutcomeKind::Done, std::move(date)};
}

// "整理正在进行中", …, "已整理 {date}".
std::string summary_outcome_message(const SummaryOutcome& outcome);

}  // namespace fennick
