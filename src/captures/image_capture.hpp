#pragma once
// Image captures (a dropped file, the clipboard image) and the clipboard capture of the page.
#include <optional>
#include <string>
#include <string_view>

#include "captures/capture_request.hpp"
#include "common/result.hpp"
#include "platform/clipboard.hpp"

namespace fennick {

inline constexpr std::string_view SAVED_CLIPBOARD_TEXT = "已保存剪贴板文字";
inline constexpr std::string_view SAVED_CLIPBOARD_IMAGE = "已保存剪贴板图片";
inline constexpr std::string_view NOTHING_TO_SAVE = "剪贴板里没有可保存的文字或图片";
inline constexpr std::string_view SAVE_CLIPBOARD_FAILED_PREFIX = "保存剪贴板失败：";

// Copies the file below attachments/ and appends an image record; no AI. Synchronous.
Result<SaveResult> save_image_record(const SaveImageRequest& request);

// Writes the pixels as a PNG attachment and appends a screenshot record; no AI. Synchronous.
Result<SaveResult> save_clipboard_image(const SaveClipboardImageRequest& request,
                                        const platform::ClipboardImage& image);

// The clipboard image; a read that throws gives the error "task failed: …".
Result<platform::ClipboardImage> read_clipboard_image();

Result<SaveResult> read_and_save_clipboard_image(const SaveClipboardImageRequest& request);

// True when the text means the clipboard had nothing usable.
bool is_clipboard_format_error(std::string_view error_text);

// Bodies of the asynchronous commands, blocking where they read the clipboard and write files;
// errors are the texts the page shows.
Result<SaveResult> save_clipboard_record(const SaveClipboardImageRequest& request);
Result<SaveResult> save_clipboard_image_record(const SaveClipboardImageRequest& request);

}  // namespace fennick
