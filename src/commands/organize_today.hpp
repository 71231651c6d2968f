#pragma once
// The on-demand summary of today's note (the capture page's organise button).
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace fennick {

inline constexpr std::string_view ORGANIZE_FAILED_PREFIX = "整理今日文件失败：";

// The outcome's text (also notified), or "整理今日文件失败：{}" (also notified) as the error.
// Blocks for the summary's chat-completions call.
Result<std::string> organize_today_note();

}  // namespace fennick
