// The clipboard's HTML and text as the captures read them, on the real Win32 clipboard: the test
// puts "HTML Format" and CF_UNICODETEXT there with SetClipboardData.
#include "captures/clipboard_text.hpp"

#include <gtest/gtest.h>

// After Asio's headers (above), which need winsock2.h before it.
#include <windows.h>

#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "platform/clipboard.hpp"

namespace fennick {
namespace {

constexpr std::string_view INVALID_DATA = "The data is invalid. (os error 13)";

HGLOBAL global_copy(const void* bytes, size_t size) {
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, size);
    if (memory == nullptr) return nullptr;
    std::memcpy(GlobalLock(memory), bytes, size);
    GlobalUnlock(memory);
    return memory;
}

// What the test puts on the clipboard, owned by a message-only window: a clipboard opened without
// an owner takes no data on Windows once it has been emptied.
class ClipboardOwner {
public:
    ClipboardOwner()
        : window_(CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr)) {}
    ~ClipboardOwner() {
        if (open_) CloseClipboard();
        DestroyWindow(window_);
    }
    ClipboardOwner(const ClipboardOwner&) = delete;
    ClipboardOwner& operator=(const ClipboardOwner&) = delete;

    // Replaces the whole content, a format left out when nullopt, and keeps the clipboard open
    // until release(). The block is written with the NUL that programs put after it.
    void hold(const std::optional<std::string>& cf_html, const std::optional<std::wstring>& text) {
        ASSERT_NE(window_, nullptr);
        ASSERT_TRUE(OpenClipboard(window_)) << GetLastError();
        open_ = true;
        ASSERT_TRUE(EmptyClipboard());
        if (cf_html) {
            const UINT format = RegisterClipboardFormatW(L"HTML Format");
            ASSERT_NE(format, 0u);
            ASSERT_NE(SetClipboardData(format, global_copy(cf_html->c_str(), cf_html->size() + 1)), nullptr);
        }
        if (text) {
            const size_t bytes = (text->size() + 1) * sizeof(wchar_t);
            ASSERT_NE(SetClipboardData(CF_UNICODETEXT, global_copy(text->c_str(), bytes)), nullptr);
        }
    }
    void release() {
        if (open_) CloseClipboard();
        open_ = false;
    }
    void put(const std::optional<std::string>& cf_html, const std::optional<std::wstring>& text) {
        hold(cf_html, text);
        release();
    }

private:
    HWND window_;
    bool open_ = false;
};

// A block as browsers write it: a header whose offsets (ten digits each) point at the document and
// at `fragment` within it.
std::string browser_block(std::string_view before, std::string_view fragment, std::string_view after) {
    auto offset = [](size_t n) {
        const std::string digits = std::to_string(n);
        return std::string(10 - digits.size(), '0') + digits;
    };
    constexpr std::string_view names = "Version:0.9\r\nStartHTML:\r\nEndHTML:\r\nStartFragment:\r\nEndFragment:\r\n";
    const size_t header = names.size() + 4 * 10;
    const size_t start = header + before.size();
    const size_t end = start + fragment.size();
    return "Version:0.9\r\nStartHTML:" + offset(header) + "\r\nEndHTML:" + offset(end + after.size()) +
           "\r\nStartFragment:" + offset(start) + "\r\nEndFragment:" + offset(end) + "\r\n" + std::string(before) +
           std::string(fragment) + std::string(after);
}

struct HtmlCase {
    const char* name;
    std::string block;
    std::optional<std::string> fragment;  // the answer when the read succeeds
    bool invalid = false;                 // fails with the code for invalid data
};

TEST(Win32ClipboardHtml, TheFragmentIsWhatTheOffsetsDescribe) {
    const HtmlCase cases[] = {
        {"between the fragment comments",
         browser_block("<html><body>\r\n<!--StartFragment-->", "<b>粗体</b> and <i>text</i>",
                       "<!--EndFragment-->\r\n</body></html>"),
         "<b>粗体</b> and <i>text</i>"},
        {"offsets without fragment comments", browser_block("<html><body><p>", "only this", "</p></body></html>"),
         "only this"},
        {"no fragment offsets: the whole block, header included", "Version:0.9\r\nStartHTML:0\r\n<p>whole</p>\r\n",
         "Version:0.9\r\nStartHTML:0\r\n<p>whole</p>"},
        {"start only: up to the end", "StartFragment:20\r\nxx<p>tail</p>\r\n", "<p>tail</p>"},
        {"end only: from the start", "EndFragment:24\r\n<p>x</p><p>y</p>", "EndFragment:24\r\n<p>x</p>"},
        {"offsets with a plus sign", "StartFragment:+44\r\nEndFragment:+52\r\n<p>a</p><b>b</b>", "<b>b</b>"},
        {"a value that is no number ends the header", "StartFragment:ten\r\nEndFragment:5\r\n<p>x</p>",
         "StartFragment:ten\r\nEndFragment:5\r\n<p>x</p>"},
        {"only white space between the offsets", browser_block("<p>", " \r\n\t ", "</p>"), std::nullopt},
        {"end before start", "StartFragment:30\r\nEndFragment:20\r\n<p>x</p>", {}, true},
        {"end past the block", "StartFragment:0\r\nEndFragment:999\r\n<p>x</p>", {}, true},
        {"an offset inside a character", "StartFragment:34\r\nEndFragment:36\r\n粗体", {}, true},
        {"bytes that are not UTF-8", browser_block("<p>", "caf\xe9", "</p>"), {}, true},
    };
    ClipboardOwner owner;
    for (const HtmlCase& c : cases) {
        SCOPED_TRACE(c.name);
        owner.put(c.block, L"plain");
        auto fragment = read_clipboard_html();
        if (c.invalid) {
            ASSERT_FALSE(fragment.ok());
            EXPECT_EQ(fragment.error().message(), INVALID_DATA);
        } else {
            ASSERT_TRUE(fragment.ok()) << fragment.error().message();
            EXPECT_EQ(*fragment, c.fragment);
        }
    }
}

// Without "HTML Format" the clipboard is not opened: while another thread holds it, the read still
// answers at once, without HTML.
TEST(Win32ClipboardHtml, WithoutTheFormatTheClipboardIsNotOpened) {
    const std::optional<std::wstring> texts[] = {L"only text", std::nullopt};
    ClipboardOwner owner;
    for (const auto& text : texts) {
        SCOPED_TRACE(text ? "only CF_UNICODETEXT" : "empty clipboard");
        owner.hold(std::nullopt, text);
        std::optional<Result<std::optional<std::string>>> fragment;
        std::thread([&] { fragment = read_clipboard_html(); }).join();
        owner.release();
        ASSERT_TRUE(fragment->ok()) << fragment->error().message();
        EXPECT_EQ(**fragment, std::nullopt);
    }
}

// Another program keeps the clipboard open for longer than the retries last: the read fails with
// the system's code, and the text capture goes on with the plain text.
TEST(Win32ClipboardHtml, AClipboardHeldByAnotherProgramFailsWithTheSystemsCode) {
    ClipboardOwner owner;
    owner.hold(browser_block("<p>", "<b>x</b>", "</p>"), L"x");
    std::optional<Result<std::optional<std::string>>> fragment;
    std::thread([&] { fragment = read_clipboard_html(); }).join();
    owner.release();
    ASSERT_FALSE(fragment->ok());
    EXPECT_TRUE(fragment->error().message().ends_with("(os error 5)")) << fragment->error().message();
}

struct MarkdownCase {
    const char* name;
    std::optional<std::string> block;
    std::optional<std::wstring> text;
    std::optional<std::string> markdown;  // the answer when the read succeeds
    std::string stderr_text = {};
    bool fails = false;  // with the service's message for an empty clipboard
};

// What the quick append and the clipboard command take from the clipboard.
TEST(Win32ClipboardMarkdown, HtmlAsMarkdownElseThePlainText) {
    const MarkdownCase cases[] = {
        {"the fragment's Markdown over the text",
         browser_block("<html><body><!--StartFragment-->", "<b>粗体</b> text", "<!--EndFragment--></body></html>"),
         L"plain", "**粗体** text"},
        {"a fragment without text gives the plain text", browser_block("<div>", "<p> </p><br>", "</div>"),
         L"  plain \r\n", "plain"},
        {"only CF_UNICODETEXT, trimmed", std::nullopt, L"\r\n  纯文本 text \r\n", "纯文本 text"},
        {"only white space is no text", std::nullopt, L" \r\n\t", std::nullopt},
        {"bad offsets: one line, then the plain text", "StartFragment:9\r\nEndFragment:2\r\n<b>x</b>", L"plain",
         "plain", "failed to read clipboard HTML, using plain text fallback: " + std::string(INVALID_DATA) + "\n"},
        {"empty clipboard", std::nullopt, std::nullopt, {}, {}, true},
    };
    ClipboardOwner owner;
    for (const MarkdownCase& c : cases) {
        SCOPED_TRACE(c.name);
        owner.put(c.block, c.text);
        ::testing::internal::CaptureStderr();
        auto markdown = read_clipboard_markdown();
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.stderr_text);
        if (c.fails) {
            ASSERT_FALSE(markdown.ok());
            EXPECT_EQ(markdown.error().message(), platform::CLIPBOARD_EMPTY_MESSAGE);
        } else {
            ASSERT_TRUE(markdown.ok()) << markdown.error().message();
            EXPECT_EQ(*markdown, c.markdown);
        }
    }
}

}  // namespace
}  // namespace fennick
