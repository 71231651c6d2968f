#include "captures/clipboard_text.hpp"

#include "common/diagnostics.hpp"
#include "common/text.hpp"
#include "html_markdown/html_fragment.hpp"
#include "html_markdown/html_to_markdown.hpp"
#include "platform/clipboard.hpp"

namespace fennick {

std::optional<std::string> trimmed_non_empty(std::string_view s) {
    const std::string_view t = text::trim(s);
    if (t.empty()) return std::nullopt;
    return std::string(t);
}

std::optional<std::string> markdown_or_plain(std::optional<std::string> html, std::optional<std::string> plain) {
    if (!html) return plain;
    if (auto md = html_to_markdown(*html)) return md;
    return plain;
}

Result<std::optional<std::string>> read_clipboard_html() {
    FENNICK_TRY_ASSIGN(const auto data, platform::read_clipboard_html_data());
    if (!data) return std::optional<std::string>{};
    const platform::ClipboardHtmlData& d = *data;
    if (d.form == platform::ClipboardHtmlForm::windows_cf_html) {
        FENNICK_TRY_ASSIGN(const std::string fragment, extract_cf_html_fragment(d.bytes));
        return trimmed_non_empty(fragment);
    }
    std::string storage;
    return trimmed_non_empty(pick_html_fragment(d.bytes, storage));
}

Result<std::optional<std::string>> read_clipboard_markdown() {
    std::optional<std::string> html;
    std::optional<Error> html_timed_out;
    if (auto r = read_clipboard_html(); r.ok()) {
        html = std::move(*r);
    } else {
        report_line("failed to read clipboard HTML, using plain text fallback: " + r.error().message());
        if (platform::is_clipboard_timeout(r.error().message())) html_timed_out = std::move(r).error();
    }
    auto plain = platform::read_clipboard_text();
    // Some sources offer HTML without a text target: the HTML alone carries the capture, and the
    // plain text's failure counts only when the HTML yields no text.
    std::optional<std::string> trimmed;
    // Clipboard text is outside input: never let invalid UTF-8 into a note.
    if (plain) trimmed = trimmed_non_empty(text::to_valid_utf8(*plain));
    auto capture = markdown_or_plain(std::move(html), std::move(trimmed));
    if (!capture && html_timed_out) return fail(std::move(*html_timed_out));
    if (!capture && !plain) return fail(plain.error());
    return capture;
}

}  // namespace fennick
