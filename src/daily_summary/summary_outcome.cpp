/*
 * Maps each outcome kind to the Chinese message shown for it; Done is the one message that carries
 * the date.
 */
#include "daily_summary/summary_outcome.hpp"

namespace fennick {

std::string summary_outcome_message(const SummaryOutcome& outcome) {
    switch (outcome.kind) {
        case SummaryOutcomeKind::Busy: return "整理正在进行中";
        case SummaryOutcomeKind::Disabled: return "每日汇总已关闭";
        case SummaryOutcomeKind::AiDisabled: return "AI 已关闭，无法整理";
        case SummaryOutcomeKind::NotYetTime: return "还没到自动整理时间";
        case SummaryOutcomeKind::NoNoteFile: return "今天还没有记录文件";
        case SummaryOutcomeKind::AlreadySummarized: return "今天已经整理过";
        case SummaryOutcomeKind::NoRecords: return "今天的记录为空，暂不整理";
        case SummaryOutcomeKind::MissingApiKey: return "缺少 DeepSeek API Key，无法整理";
        case SummaryOutcomeKind::Done: return "已整理 " + outcome.date;
    }
    // Reached only for a value outside the listed kinds, giving an empty message.
    return {};
}

}  // namespace fennick
