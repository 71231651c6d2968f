/*
 * Keeps one process-wide clipboard in a function-local static and answers the platform's clipboard
 * reads from it. The setters and readers take the same mutex, so a test can change contents or
 * read counters while tasks read. Each reader raises its counter before deciding, so failed reads
 * count too.
 */
#include "fakes/fake_clipboard.hpp"

#include <stdexcept>

namespace fennick::fake {

std::mutex& clipboard_mutex() {
    static std::mutex m;
    return m;
}

Clipboard& clipboard() {
    static Clipboard c;
    return c;
}

void reset_clipboard() {
    std::lock_guard lock(clipboard_mutex());
    // Assigning a fresh Clipboard restores every default at once: empty contents, the
    // empty-clipboard messages and zero counters.
    clipboard() = Clipboard{};
}

void set_clipboard_text(std::optional<std::string> text) {
    std::lock_guard lock(clipboard_mutex());
    clipboard().text = std::move(text);
}

void set_clipboard_html(std::string markup) {
    std::lock_guard lock(clipboard_mutex());
    clipboard().html = platform::ClipboardHtmlData{platform::ClipboardHtmlForm::mime_text_html, std::move(markup)};
}

void set_clipboard_image(std::uint32_t width, std::uint32_t height) {
    platform::ClipboardImage image;
    image.width = width;
    image.height = height;
    // Four bytes go in per pixel, so width 2 and height 3 give 6 pixels and 24 bytes; the image is
    // built before locking to keep the lock short.
    for (std::uint32_t i = 0; i < width * height; ++i) image.rgba += std::string("\xff\x00\x00\xff", 4);
    std::lock_guard lock(clipboard_mutex());
    clipboard().image = std::move(image);
}

}  // namespace fennick::fake

namespace fennick::platform {

Result<std::string> read_clipboard_text() {
    std::lock_guard lock(fake::clipboard_mutex());
    auto& c = fake::clipboard();
    ++c.text_reads;
    if (!c.text) return fail(c.text_error);
    return *c.text;
}

Result<std::optional<ClipboardHtmlData>> read_clipboard_html_data() {
    std::lock_guard lock(fake::clipboard_mutex());
    auto& c = fake::clipboard();
    ++c.html_reads;
    // An HTML error wins over stored HTML; with neither set, the read succeeds with nullopt.
    if (c.html_error) return fail(*c.html_error);
    return c.html;
}

Result<ClipboardImage> read_clipboard_image() {
    std::lock_guard lock(fake::clipboard_mutex());
    auto& c = fake::clipboard();
    ++c.image_reads;
    // The counter is already raised and the lock_guard releases the mutex as the exception
    // unwinds.
    if (c.image_read_throws) throw std::runtime_error("clipboard reader crashed");
    if (!c.image) return fail(c.image_error);
    return *c.image;
}

}  // namespace fennick::platform
