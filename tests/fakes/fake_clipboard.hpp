#pragma once
// Steering of the fake clipboard. Set it before a capture runs; reads lock it, so a test may
// look at the counters while tasks run.
#include <mutex>
#include <optional>
#include <string>

#include "platform/clipboard.hpp"

namespace fennick::fake {

struct Clipboard {
    std::optional<std::string> text;  // nullopt: the text read fails with text_error
    std::string text_error{platform::CLIPBOARD_EMPTY_MESSAGE};
    std::optional<platform::ClipboardHtmlData> html;  // nullopt: no HTML offered
    std::optional<std::string> html_error;            // set: the HTML read fails with it
    std::optional<platform::ClipboardImage> image;    // nullopt: the image read fails with image_error
    std::string image_error{platform::CLIPBOARD_EMPTY_MESSAGE};
    bool image_read_throws = false;
    int text_reads = 0, html_reads = 0, image_reads = 0;
};

std::mutex& clipboard_mutex();
Clipboard& clipboard();  // hold clipboard_mutex() while tasks may read it
void reset_clipboard();  // empty clipboard, counters zero

// Convenience setters (they lock).
void set_clipboard_text(std::optional<std::string> text);
void set_clipboard_html(std::string markup);                          // the "text/html" target
void set_clipboard_image(std::uint32_t width, std::uint32_t height);  // opaque red pixels

}  // namespace fennick::fake
