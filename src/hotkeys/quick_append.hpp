#pragma once
// The quick append of the clipboard to today's note, started by its hotkey.
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace fennick {

inline constexpr std::string_view READ_CLIPBOARD_FAILED = "读取剪贴板失败";
inline constexpr std::string_view NOTHING_TO_APPEND = "剪贴板里没有可追加的文字或图片";
inline constexpr std::string_view CLIPBOARD_READ_TIMED_OUT_NOT_APPENDED =
    "读取剪贴板超时（内容太大或来源程序没有响应），未追加任何内容";
inline constexpr std::string_view SAVE_CLIPBOARD_IMAGE_FAILED = "保存剪贴板图片失败";
inline constexpr std::string_view SAVE_CLIPBOARD_TEXT_FAILED = "保存剪贴板文字失败";

// The processor id for quick appends: settings' default_quick_append_processor_id (trimmed) when
// it is "auto", "none" or an enabled item's id, else "auto". Never fails.
std::string resolve_quick_append_processor();

// The job of one accepted press (run it on the blocking pool): the quick append, its outcomes
// notified and written to standard error. `busy`, already set, is cleared when the run ends, on an
// exception, and when the job is dropped without running.
std::function<void()> quick_append_job(std::shared_ptr<std::atomic<bool>> busy);

}  // namespace fennick
