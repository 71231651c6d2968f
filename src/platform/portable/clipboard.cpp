// The clipboard seam on QClipboard. QClipboard lives on the UI thread: reads from workers hop
// there and wait, bounded, so a stuck clipboard owner cannot hold a task forever.
#include "platform/clipboard.hpp"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

#include "platform/portable/ui_thread.hpp"
#include "platform/system_html.hpp"

namespace fennick::platform {

namespace {

constexpr std::chrono::milliseconds CLIPBOARD_TIMEOUT{3000};

Unexpected timed_out() { return fail(std::string(CLIPBOARD_TIMED_OUT_MESSAGE)); }

}  // namespace

Result<std::string> read_clipboard_text() {
    auto text = on_ui_thread(
        []() -> std::optional<std::string> {
            const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
            if (!data || !data->hasText()) return std::nullopt;
            return data->text().toStdString();
        },
        CLIPBOARD_TIMEOUT);
    if (!text) return timed_out();
    // No text target at all is the service's "not available"; an empty text is read as empty.
    if (!*text) return fail(std::string(CLIPBOARD_EMPTY_MESSAGE));
    return std::move(**text);
}

Result<std::optional<ClipboardHtmlData>> read_clipboard_html_data() {
    auto block = read_system_html_block();
    if (!block || *block) return block;
    auto html = on_ui_thread(
        []() -> std::optional<ClipboardHtmlData> {
            const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
            if (!data || !data->hasHtml()) return std::nullopt;
            // Qt decodes the target (UTF-8, or UTF-16 with a byte-order mark as some browsers
            // offer it); the markup is handed on as UTF-8.
            return ClipboardHtmlData{ClipboardHtmlForm::mime_text_html, data->html().toStdString()};
        },
        CLIPBOARD_TIMEOUT);
    if (!html) return timed_out();
    return std::move(*html);
}

Result<ClipboardImage> read_clipboard_image() {
    auto image = on_ui_thread(
        []() -> std::optional<ClipboardImage> {
            const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
            if (!data || !data->hasImage()) return std::nullopt;
            QImage img = qvariant_cast<QImage>(data->imageData());
            if (img.isNull()) return std::nullopt;
            img = img.convertToFormat(QImage::Format_RGBA8888);
            ClipboardImage out;
            out.width = static_cast<std::uint32_t>(img.width());
            out.height = static_cast<std::uint32_t>(img.height());
            const size_t row = out.width * 4u;
            out.rgba.reserve(row * out.height);
            for (int y = 0; y < img.height(); ++y)
                out.rgba.append(reinterpret_cast<const char*>(img.constScanLine(y)), row);
            return out;
        },
        CLIPBOARD_TIMEOUT);
    if (!image) return timed_out();
    if (!*image) return fail(std::string(CLIPBOARD_EMPTY_MESSAGE));
    return std::move(**image);
}

}  // namespace fennick::platform
