#pragma once
// Image captures (a dropped file, the clipboard image) and the clipboard capture of the page.
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "captures/capture_request.hpp"
#include "common/result.hpp"
#include "platform/clipboard.hpp"

namespace fennick {

inline constexpr std::string_view SAVED_CLIPBOARD_TEXT = "已保存剪贴板文字";
inline constexpr std::string_view SAVED_CLIPBOARD_IMAGE = "已保存剪贴板图片";
inline constexpr std::string_view NOTHING_TO_SAVE = "剪贴板里没有可保存的文字或图片";
inline constexpr std::string_view CLIPBOARD_READ_TIMED_OUT_NOT_SAVED =
    "读取剪贴板超时（内容太大或来源程序没有响应），未保存任何内容";
inline constexpr std::string_view SAVE_CLIPBOARD_FAILED_PREFIX = "保存剪贴板失败：";

// Copies the file below attachments/ and appends an image record; no AI. Synchronous.
Result<SaveResult> save_image_record(const SaveImageRequest& request);

// Writes the pixels as a PNG attachment and appends a screenshot record; no AI. Synchronous.
Result<SaveResult> save_clipboard_image(const SaveClipboardImageRequest& request,
                                        const platform::ClipboardImage& image);

// A read of the clipboard image. A read that throws gives the error "task failed: …" and sets
// `threw`, which tells a broken reader from a clipboard without an image. `timed_out`: this read,
// or the capture's read of the text before it, took too long, so an image read that failed does
// not mean that the clipboard holds nothing.
struct ClipboardImageRead {
    Result<platform::ClipboardImage> image;
    bool threw = false;
    bool timed_out = false;
};
ClipboardImageRead read_clipboard_image();

// What a clipboard capture takes: the clipboard's text as Markdown, else the read of its image.
// Before the image is read, a failed text read writes the line
// "clipboard text unavailable, trying image fallback: <why>". Blocking: call it from a job of the
// blocking pool.
using ClipboardCapture = std::variant<std::string, ClipboardImageRead>;
ClipboardCapture read_clipboard_capture();

Result<SaveResult> read_and_save_clipboard_image(const SaveClipboardImageRequest& request);

// True when the text means the clipboard had nothing usable.
bool is_clipboard_format_error(std::string_view error_text);

// Bodies of the asynchronous commands, blocking where they read the clipboard and write files;
// errors are the texts the page shows.
Result<SaveResult> save_clipboard_record(const SaveClipboardImageRequest& request);
Result<SaveResult> save_clipboard_image_record(const SaveClipboardImageRequest& request);

}  // namespace fennick
