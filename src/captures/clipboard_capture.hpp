#pragma once
// The clipboard captures: what the clipboard holds, its text as Markdown before its image, saved
// as a record of its own, and the page's clipboard commands with their notifications.
#include <string>
#include <string_view>
#include <variant>

#include "captures/capture_request.hpp"
#include "captures/image_capture.hpp"
#include "common/result.hpp"

namespace fennick {

inline constexpr std::string_view SAVED_CLIPBOARD_TEXT = "已保存剪贴板文字";
inline constexpr std::string_view SAVED_CLIPBOARD_IMAGE = "已保存剪贴板图片";
inline constexpr std::string_view NOTHING_TO_SAVE = "剪贴板里没有可保存的文字或图片";
inline constexpr std::string_view CLIPBOARD_READ_TIMED_OUT_NOT_SAVED =
    "读取剪贴板超时（内容太大或来源程序没有响应），未保存任何内容";
inline constexpr std::string_view SAVE_CLIPBOARD_FAILED_PREFIX = "保存剪贴板失败：";

// What a clipboard capture takes: the clipboard's text as Markdown, else the read of its image.
// Before the image is read, a failed text read writes the line
// "clipboard text unavailable, trying image fallback: <why>". Blocking: call it from a job of the
// blocking pool.
using ClipboardCapture = std::variant<std::string, ClipboardImageRead>;
ClipboardCapture read_clipboard_capture();

// True when the text means the clipboard had nothing usable.
bool is_clipboard_format_error(std::string_view error_text);

// Bodies of the asynchronous commands, blocking where they read the clipboard and write files;
// errors are the texts the page shows.
Result<SaveResult> save_clipboard_record(const SaveClipboardImageRequest& request);
Result<SaveResult> save_clipboard_image_record(const SaveClipboardImageRequest& request);

}  // namespace fennick
