#pragma once
// The system clipboard: plain text, the HTML data as the system holds it, and the image as RGBA
// pixels. Called from jobs of the blocking pool (never from the UI thread); an implementation
// that needs its UI thread marshals there itself and must not wait forever.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace fennick::platform {

// Messages for the usual failures. Every failure to read text or an image must carry a message
// containing "clipboard": callers use that word to tell "nothing usable" from a real fault.
inline constexpr std::string_view CLIPBOARD_EMPTY_MESSAGE =
    "The clipboard contents were not available in the requested format or the clipboard is empty.";
inline constexpr std::string_view CLIPBOARD_UNSUPPORTED_MESSAGE =
    "The selected clipboard is not supported with the current system configuration.";
inline constexpr std::string_view CLIPBOARD_OCCUPIED_MESSAGE =
    "The native clipboard is not accessible due to being held by another party.";
inline constexpr std::string_view CLIPBOARD_CONVERSION_MESSAGE =
    "The image or the text that was about the be transferred to/from the clipboard could not be converted to the appropriate format.";
// "Unknown error while interacting with the clipboard: " followed by a description. The one given
// here: a read that the clipboard's owner did not answer in time (a very large copy, a hung
// program), so the clipboard holds something and what it holds was not read.
inline constexpr std::string_view CLIPBOARD_TIMED_OUT_MESSAGE =
    "Unknown error while interacting with the clipboard: timed out waiting for the clipboard";
inline bool is_clipboard_timeout(std::string_view message) { return message == CLIPBOARD_TIMED_OUT_MESSAGE; }

struct ClipboardImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::string rgba;  // bytes: width * height * 4, rows top to bottom (handed to the PNG writer as is)
};

// How the system hands out HTML: Windows "HTML Format" (a header of byte offsets, then the
// document) or the "text/html" target of X11/Wayland (the markup itself, UTF-8 or UTF-16 with a BOM).
enum class ClipboardHtmlForm { windows_cf_html, mime_text_html };

struct ClipboardHtmlData {
    ClipboardHtmlForm form = ClipboardHtmlForm::mime_text_html;
    std::string bytes;  // exactly as the clipboard holds them
};

// The plain text; fails with one of the messages above when there is none (an image only, empty).
Result<std::string> read_clipboard_text();

// The HTML data; nullopt when the clipboard offers no HTML. Fails only when HTML is offered but
// cannot be read (busy clipboard, unreadable data); the failure text is the system's.
Result<std::optional<ClipboardHtmlData>> read_clipboard_html_data();

// The image as 8-bit RGBA; fails with a message containing "clipboard" when there is none.
Result<ClipboardImage> read_clipboard_image();

}  // namespace fennick::platform
