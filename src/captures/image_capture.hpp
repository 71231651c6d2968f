#pragma once
// Image captures: a dropped image file, and the clipboard's image as a PNG attachment.
#include <string_view>

#include "captures/capture_request.hpp"
#include "common/result.hpp"
#include "platform/clipboard.hpp"

namespace fennick {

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

Result<SaveResult> read_and_save_clipboard_image(const SaveClipboardImageRequest& request);

}  // namespace fennick
