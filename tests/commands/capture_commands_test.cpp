// Image files, the clipboard capture and the clipboard image, through the dispatcher.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "captures/clipboard_capture.hpp"
#include "captures/image_capture.hpp"
#include "commands/command_harness.hpp"
#include "image_files.hpp"
#include "platform/file_io.hpp"
#include "std_regex_matchers.hpp"

namespace fennick::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// Fixture for every capture test in this file. Each test gets the Home fixture's folder with
// default settings, and builds its arguments with image_request or clipboard_request.
class Captures : public Home {
protected:
    // The base SetUp runs first, so the settings are written into the home folder the Home fixture
    // prepares.
    void SetUp() override {
        Home::SetUp();
        write_default_settings();
    }
    // Path and note go through json::quote, so a path holding backslashes, quotes or a NUL still
    // arrives as one JSON string. The default note has surrounding spaces, and the tags "#pic" and
    // "pic" are two spellings that ImageFileIsCopiedAndRecorded expects to merge into one tag.
    std::string image_request(const std::filesystem::path& path, std::string_view note = "  a note  ") {
        return R"({"request":{"source_file_path":)" + json::quote(path.string()) + R"(,"note":)" + json::quote(note) +
               R"(,"tags":["#pic","pic"],"processor_id":"thought_card"}})";
    }
    // The note here is expected to be dropped for a text capture and kept for an image capture.
    static constexpr const char* clipboard_request =
        R"({"request":{"note":"ignored note","tags":["clip"],"processor_id":"none"}})";
};

TEST_F(Captures, ImageFileIsCopiedAndRecorded) {
    // The contents start with the PNG signature bytes followed by arbitrary text, and the name has
    // an upper-case extension.
    write_file(home.path / "drop" / "Shot.PNG", "\x89PNG\r\n\x1a\nnot really");
    auto r = call("save_image_record", image_request(home.path / "drop" / "Shot.PNG"));
    ASSERT_TRUE(r.answer.ok) << r.answer.json;
    EXPECT_EQ(r.answer.json, save_result_body({today_note().string(), false}));
    const auto files = files_below(notes() / "attachments");
    ASSERT_EQ(files.size(), 1u);
    // A four-digit folder, then a two-digit folder, then a stem made of a date and six trailing
    // digits. The extension comes out lower-cased, from PNG to png.
    EXPECT_THAT(files[0],
                fennick::testing::FullyMatchesRegex(R"([0-9]{4}/[0-9]{2}/[0-9]{4}-[0-9]{2}-[0-9]{2}-[0-9]{6}\.png)"));
    EXPECT_EQ(read_file(notes() / "attachments" / files[0]), "\x89PNG\r\n\x1a\nnot really");
    const std::string note = read_file(today_note());
    EXPECT_THAT(note, HasSubstr("a note"));
    EXPECT_THAT(note, HasSubstr("attachments/" + files[0]));
    // find and rfind give the same index only when "#pic" occurs at most once. If it is absent,
    // both return npos, so this checks the tags were not repeated, not that the tag is present.
    EXPECT_EQ(note.find("#pic"), note.rfind("#pic"));  // "#pic" and "pic" are one tag
    EXPECT_THAT(note, Not(HasSubstr("fennick-processor")));
}

// make creates the source under the given home folder and returns its path. rejection builds the
// expected message from that same path.
struct BadImage {
    const char* name;
    std::function<std::filesystem::path(const std::filesystem::path&)> make;  // from the home folder
    std::function<std::string(const std::filesystem::path&)> rejection;
};
void PrintTo(const BadImage& c, std::ostream* os) { *os << c.name; }

class BadImages : public Captures, public ::testing::WithParamInterface<BadImage> {};

// Besides the exact rejection text, a refused image must leave no note for today and no file under
// the notes folder.
TEST_P(BadImages, RejectedWithItsTextAndNothingWritten) {
    const std::filesystem::path source = GetParam().make(home.path);
    auto r = call("save_image_record", image_request(source));
    ASSERT_TRUE(r.answered);
    EXPECT_FALSE(r.answer.ok);
    EXPECT_EQ(r.answer.json, js(GetParam().rejection(source)));
    EXPECT_FALSE(std::filesystem::exists(today_note()));
    EXPECT_THAT(files_below(notes()), IsEmpty());
}

const BadImage bad_images[] = {
    {"text_file",
     [](const auto& h) {
         write_file(h / "notes.txt", "x");
         return h / "notes.txt";
     },
     [](const auto&) { return std::string("unsupported image extension: txt"); }},
    {"missing_file", [](const auto& h) { return h / "gone.png"; },
     [](const auto& p) { return "image source is not a file: " + p.string(); }},
    {"folder",
     [](const auto& h) {
         std::filesystem::create_directories(h / "dir.png");
         return h / "dir.png";
     },
     [](const auto& p) { return "image source is not a file: " + p.string(); }},
    {"device", [](const auto&) { return std::filesystem::path("/dev/null"); },
     [](const auto& p) { return "image source is not a file: " + p.string(); }},
    {"no_extension",
     [](const auto& h) {
         write_file(h / "picture", "x");
         return h / "picture";
     },
     [](const auto& p) { return "image source has no extension: " + p.string(); }},
    {"nul_before_an_image_extension",
     [](const auto& h) {
         write_file(h / "secret", "private");
         // The text before the embedded NUL names a real file, and the whole string ends in an
         // image extension. It must still be refused as not a file.
         return std::filesystem::path((h / "secret").string() + std::string(1, '\0') + ".png");
     },
     [](const auto& p) { return "image source is not a file: " + p.string(); }},
    {"text_behind_an_image_name",
     [](const auto& h) {
         // The name has an image extension but the bytes are text, so the rejection comes from the
         // content check, not the name.
         write_file(h / "notes.png", "DEEPSEEK_API_KEY=sk-1\n");
         return h / "notes.png";
     },
     [](const auto& p) { return "image source is not a PNG, JPEG, GIF, WebP or BMP image: " + p.string(); }},
#ifndef _WIN32
    {"link_loop",
     [](const auto& h) {
         // The link points at its own name, so following it never reaches a file.
         std::filesystem::create_symlink("loop.png", h / "loop.png");
         return h / "loop.png";
     },
     [](const auto& p) { return "image source is a link loop: " + p.string(); }},
    {"link_to_the_programs_environment",
     [](const auto& h) {
         // The link target's bytes are not an image, so it is refused by the content check like a
         // renamed text file.
         std::filesystem::create_symlink("/proc/self/environ", h / "env.png");
         return h / "env.png";
     },
     [](const auto& p) { return "image source is not a PNG, JPEG, GIF, WebP or BMP image: " + p.string(); }},
#endif
};

// Each instance is named after its case, as in
// Cases/BadImages.RejectedWithItsTextAndNothingWritten/folder.
INSTANTIATE_TEST_SUITE_P(Cases, BadImages, ::testing::ValuesIn(bad_images),
                         [](const ::testing::TestParamInfo<BadImage>& i) { return std::string(i.param.name); });

TEST_F(Captures, ClipboardTextIsSavedAsClipboardRecordAndNotified) {
    fake::set_clipboard_text("  copied words  \n");
    // Text and an image are both offered here, and the text wins.
    fake::set_clipboard_image(2, 2);  // ignored while there is text
    auto r = call("save_clipboard_record", clipboard_request);
    ASSERT_TRUE(r.answer.ok) << r.answer.json;
    EXPECT_EQ(r.answer.json, save_result_body({today_note().string(), false}));
    const std::string note = read_file(today_note());
    EXPECT_THAT(note, HasSubstr("copied words"));
    EXPECT_THAT(note, HasSubstr("#clip"));
    EXPECT_THAT(note, HasSubstr("剪贴板"));
    // The request's note is not written for a text capture.
    EXPECT_THAT(note, Not(HasSubstr("ignored note")));
    EXPECT_THAT(files_below(notes() / "attachments"), IsEmpty());
    // Exactly one notification is shown, with the program name as its title.
    EXPECT_THAT(fake::notifications(), ElementsAre(fake::Notification{"Fennick", "已保存剪贴板文字"}));
}

// When HTML is offered, the heading and bold markup come out as Markdown, and the style block's
// content is left out.
TEST_F(Captures, ClipboardHtmlBecomesMarkdown) {
    fake::set_clipboard_text("Title plain");
    fake::set_clipboard_html(
        "<html><head><style>p{color:red}</style></head><body><h2>Title</h2><p><b>bold</b></p></body></html>");
    auto r = call("save_clipboard_record", clipboard_request);
    ASSERT_TRUE(r.answer.ok) << r.answer.json;
    const std::string note = read_file(today_note());
    EXPECT_THAT(note, HasSubstr("## Title"));
    EXPECT_THAT(note, HasSubstr("**bold**"));
    EXPECT_THAT(note, Not(HasSubstr("color:red")));
}

TEST_F(Captures, ClipboardHtmlReadFailureFallsBackToPlainText) {
    fake::set_clipboard_text("plain");
    {
        // The fake's fields are written while holding its mutex, and the braces end the lock
        // before call() reads the clipboard.
        std::lock_guard l(fake::clipboard_mutex());
        fake::clipboard().html_error = "clipboard busy";
    }
    ReportedLines reported;
    auto r = call("save_clipboard_record", clipboard_request);
    // take() returns every line reported during the call, so the comparison also proves no other
    // line was reported.
    const std::string err = reported.take();
    ASSERT_TRUE(r.answer.ok) << r.answer.json;
    EXPECT_EQ(err, "failed to read clipboard HTML, using plain text fallback: clipboard busy\n");
    EXPECT_THAT(read_file(today_note()), HasSubstr("plain"));
}

TEST_F(Captures, ClipboardImageOnlyIsSavedAsScreenshot) {
    // Only an image is offered, so the text read fails with the empty-clipboard message. That
    // failure is reported as one line before the image fallback.
    fake::set_clipboard_image(3, 2);
    ReportedLines reported;
    auto r = call("save_clipboard_record", clipboard_request);
    const std::string err = reported.take();
    ASSERT_TRUE(r.answer.ok) << r.answer.json;
    EXPECT_EQ(r.answer.json, save_result_body({today_note().string(), false}));
    EXPECT_EQ(err, "clipboard text unavailable, trying image fallback: " +
                       std::string(platform::CLIPBOARD_EMPTY_MESSAGE) + "\n");
    const auto files = files_below(notes() / "attachments");
    ASSERT_EQ(files.size(), 1u);
    EXPECT_THAT(files[0], HasSubstr(".png"));
    // Bytes 1 to 3 of a PNG signature are the ASCII letters PNG, so the attachment is an encoded
    // PNG and not raw pixels.
    EXPECT_EQ(read_file(notes() / "attachments" / files[0]).substr(1, 3), "PNG");
    const std::string note = read_file(today_note());
    EXPECT_THAT(note, HasSubstr("ignored note"));  // the note goes with an image
    EXPECT_THAT(note, HasSubstr("截图"));
    EXPECT_THAT(fake::notification_bodies(), ElementsAre("已保存剪贴板图片"));
}

// Text that is only whitespace counts as no text. Unlike the empty-text case in
// ClipboardImageOnlyIsSavedAsScreenshot, the move to the image reports nothing.
TEST_F(Captures, BlankClipboardTextWithImageWritesNoDiagnostic) {
    fake::set_clipboard_text(" \n\t ");
    fake::set_clipboard_image(1, 1);
    ReportedLines reported;
    auto r = call("save_clipboard_record", clipboard_request);
    EXPECT_EQ(reported.take(), "");
    EXPECT_TRUE(r.answer.ok) << r.answer.json;
}

// With nothing offered, the same message is both answered and notified, and the notes folder is
// never created.
TEST_F(Captures, EmptyClipboardAnswersAndNotifiesNothingToSave) {
    ReportedLines reported;
    auto r = call("save_clipboard_record", clipboard_request);
    const std::string err = reported.take();
    EXPECT_FALSE(r.answer.ok);
    EXPECT_EQ(r.answer.json, js("剪贴板里没有可保存的文字或图片"));
    EXPECT_EQ(err, "clipboard text unavailable, trying image fallback: " +
                       std::string(platform::CLIPBOARD_EMPTY_MESSAGE) + "\n");
    EXPECT_THAT(fake::notification_bodies(), ElementsAre("剪贴板里没有可保存的文字或图片"));
    EXPECT_FALSE(std::filesystem::exists(notes()));
}

// A clipboard read that took too long (a very large copy that offers only HTML, or a large
// image) is answered and notified as too slow, never as an empty clipboard.
TEST_F(Captures, SlowClipboardReadIsToldAsTooSlow) {
    // The unary + turns each captureless lambda into a plain function pointer, so both elements
    // have one type and the braced list can be looped over.
    for (auto set : {+[](fake::Clipboard& c) { c.html_error = std::string(platform::CLIPBOARD_TIMED_OUT_MESSAGE); },
                     +[](fake::Clipboard& c) { c.image_error = std::string(platform::CLIPBOARD_TIMED_OUT_MESSAGE); }}) {
        // Both are reset on each round, so the second case sees neither the first one's error nor
        // its notification.
        fake::reset_clipboard();
        fake::reset_notifications();
        {
            std::lock_guard l(fake::clipboard_mutex());
            set(fake::clipboard());
        }
        auto r = call("save_clipboard_record", clipboard_request);
        EXPECT_FALSE(r.answer.ok);
        // The HTML timeout and the image timeout give the same answer and the same notification.
        EXPECT_EQ(r.answer.json, js("读取剪贴板超时（内容太大或来源程序没有响应），未保存任何内容"));
        EXPECT_THAT(fake::notification_bodies(),
                    ElementsAre("读取剪贴板超时（内容太大或来源程序没有响应），未保存任何内容"));
        EXPECT_FALSE(std::filesystem::exists(notes()));
    }
}

TEST_F(Captures, ImageSaveFailureOfAnotherKindIsPrefixed) {
    AppSettings s = settings_with_notes();
    write_file(home.path / "blocker", "x");
    // save_dir lies beneath a regular file, so creating the attachment folder under it must fail.
    s.save_dir = (home.path / "blocker" / "n").string();
    write_settings(s);
    fake::set_clipboard_image(1, 1);
    ReportedLines reported;
    auto r = call("save_clipboard_record", clipboard_request);
    EXPECT_FALSE(r.answer.ok);
    const std::string expected = "保存剪贴板失败：failed to create attachment directory " +
                                 (home.path / "blocker" / "n" / "attachments").string();
    EXPECT_THAT(r.answer.json, HasSubstr("保存剪贴板失败：failed to create attachment directory "));
    ASSERT_EQ(fake::notification_bodies().size(), 1u);
    // Once encoded by js, the single notification body equals the answer exactly, so both carry
    // the same prefixed text.
    EXPECT_EQ(js(fake::notification_bodies()[0]), r.answer.json);
}

// A record that cannot be written takes its attachment back, and the folders made for it; what
// was there before stays.
TEST_F(Captures, FailedRecordLeavesNoAttachmentBehind) {
    struct Case {
        const char* command;
        bool folders_before;
    };
    // Each command runs once into fresh folders and once into folders that already hold a file.
    const Case cases[] = {{"save_image_record", false},
                          {"save_image_record", true},
                          {"save_clipboard_image_record", false},
                          {"save_clipboard_image_record", true}};
    write_file(home.path / "drop" / "a.png", image_bytes("png", "png bytes"));
    fake::set_clipboard_image(1, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + (c.folders_before ? " into existing folders" : " into new folders"));
        // The notes folder is rebuilt on each round, so one case's leftovers cannot satisfy the
        // next case's checks.
        std::filesystem::remove_all(notes());
        // A folder stands where today's note file should be, so appending the record fails after
        // the attachment has been written.
        std::filesystem::create_directories(today_note());  // a folder in the note's place
        if (c.folders_before) write_file(notes() / "attachments" / "kept.png", "earlier");
        const std::string args = std::string(c.command) == "save_image_record"
                                     ? image_request(home.path / "drop" / "a.png")
                                     : std::string(clipboard_request);
        auto r = call(c.command, args);
        ASSERT_TRUE(r.answered);
        EXPECT_FALSE(r.answer.ok);
        EXPECT_THAT(r.answer.json,
                    rejection_with_cause("failed to open note file for append " + today_note().string()));
        // A file that existed before is kept. Folders that did not exist before are removed again
        // along with the attachment.
        if (c.folders_before) {
            EXPECT_THAT(files_below(notes() / "attachments"), ElementsAre("kept.png"));
        } else {
            EXPECT_FALSE(std::filesystem::exists(notes() / "attachments"));
        }
    }
    EXPECT_EQ(read_file(home.path / "drop" / "a.png"), image_bytes("png", "png bytes"));  // the source is never touched
}

TEST_F(Captures, ImageIsOnDiskBeforeItsRecord) {
    // The observer lambda captures nothing, so the list and the mutex it writes are statics.
    // clear() empties the list left by an earlier run.
    static std::mutex mutex;
    static std::vector<std::filesystem::path> flushed;
    flushed.clear();
    file_io::flush_observer = [](const std::filesystem::path& p) {
        std::lock_guard lock(mutex);
        flushed.push_back(p);
    };
    write_file(home.path / "drop" / "a.png", image_bytes("png", "png bytes"));
    auto r = call("save_image_record", image_request(home.path / "drop" / "a.png"));
    // The observer is removed before any ASSERT, because a failing ASSERT returns early and would
    // leave it installed for later tests.
    file_io::flush_observer = nullptr;
    ASSERT_TRUE(r.answer.ok) << r.answer.json;
    const auto files = files_below(notes() / "attachments");
    ASSERT_EQ(files.size(), 1u);
    const auto attachment = notes() / "attachments" / files[0];
    std::lock_guard lock(mutex);
    const auto at = [&](const std::filesystem::path& p) {
        // Gives the index of the first flush of p, or flushed.size() if p was never flushed. With
        // flushes [attachment, its folder, note], the indices are 0, 1 and 2 and the size is 3.
        return std::find(flushed.begin(), flushed.end(), p) - flushed.begin();
    };
    // The attachment file is flushed before its folder, and that folder before the note that links
    // to it.
    EXPECT_LT(at(attachment), at(attachment.parent_path()));
    EXPECT_LT(at(attachment.parent_path()), at(today_note()));
    // The note's index must be below the size, which proves the note was flushed at all.
    EXPECT_LT(at(today_note()), static_cast<long>(flushed.size()));
}

TEST_F(Captures, FailedClipboardTextSaveIsAnsweredOnly) {
    // The settings file is cut off after its first key. The string is 12 characters long, so the
    // parse error points at column 12.
    write_file(settings_file(), "{\"save_dir\":");
    fake::set_clipboard_text("text");
    ReportedLines reported;
    auto r = call("save_clipboard_record", clipboard_request);
    EXPECT_EQ(reported.take(), "");
    EXPECT_EQ(r.answer.json,
              js("cannot parse " + settings_file().string() + ": EOF while parsing a value at line 1 column 12"));
    // A failed text capture is only answered: nothing is reported, nothing is notified, and no
    // notes folder is made.
    EXPECT_THAT(fake::notifications(), IsEmpty());
    EXPECT_FALSE(std::filesystem::exists(notes()));
}

// This command answers an empty clipboard with the empty-clipboard message but does not notify it.
// Success is notified, and any text on the clipboard is ignored.
TEST_F(Captures, ClipboardImageRecordNotifiesOnlySuccess) {
    auto empty = call("save_clipboard_image_record", clipboard_request);
    EXPECT_FALSE(empty.answer.ok);
    EXPECT_EQ(empty.answer.json, js(platform::CLIPBOARD_EMPTY_MESSAGE));
    EXPECT_THAT(fake::notifications(), IsEmpty());

    fake::set_clipboard_text("text is ignored here");
    fake::set_clipboard_image(2, 1);
    auto saved = call("save_clipboard_image_record", clipboard_request);
    ASSERT_TRUE(saved.answer.ok) << saved.answer.json;
    EXPECT_THAT(read_file(today_note()), Not(HasSubstr("text is ignored here")));
    EXPECT_THAT(fake::notification_bodies(), ElementsAre("已保存剪贴板图片"));
}

TEST_F(Captures, ThrowingImageReadIsAnsweredNotLost) {
    {
        std::lock_guard l(fake::clipboard_mutex());
        // Makes the fake image read throw. The call must still answer, with text naming the crash,
        // instead of losing the request.
        fake::clipboard().image_read_throws = true;
    }
    auto r = call("save_clipboard_image_record", clipboard_request);
    ASSERT_TRUE(r.answered);
    EXPECT_FALSE(r.answer.ok);
    EXPECT_THAT(r.answer.json, HasSubstr("clipboard reader crashed"));
}

// A refused notification only adds one reported line. The answer stays the same success body, and
// the text is still saved.
TEST_F(Captures, RefusedNotificationsChangeNothingButOneLineEach) {
    fake::refuse_notifications("service gone");
    fake::set_clipboard_text("kept anyway");
    ReportedLines reported;
    auto r = call("save_clipboard_record", clipboard_request);
    const std::string err = reported.take();
    ASSERT_TRUE(r.answer.ok);
    EXPECT_EQ(r.answer.json, save_result_body({today_note().string(), false}));
    EXPECT_EQ(err, "failed to show fennick notification: service gone\n");
    EXPECT_THAT(read_file(today_note()), HasSubstr("kept anyway"));
}

TEST_F(Captures, HangingNotificationServiceNeverHoldsTheCaptureUp) {
    // Lowering the timeout to 200 ms keeps the test short. The 5 s bound only checks that the call
    // did not wait on the hung service.
    notification_timeout_ms = 200;
    fake::hang_notifications(true);
    fake::set_clipboard_text("still saved");
    ReportedLines reported;
    const auto start = std::chrono::steady_clock::now();
    auto r = call("save_clipboard_record", clipboard_request);
    const auto took = std::chrono::steady_clock::now() - start;
    const std::string err = reported.take();
    // Hanging is switched off before the ASSERT, so an early return does not leave the fake hung
    // for later tests.
    fake::hang_notifications(false);
    ASSERT_TRUE(r.answer.ok);
    EXPECT_LT(took, std::chrono::seconds(5));
    EXPECT_EQ(err, "failed to show fennick notification: notification service did not answer within 200 ms\n");
    EXPECT_THAT(read_file(today_note()), HasSubstr("still saved"));
}

// Matching ignores ASCII case only: full-width letters that read like a matching word are not
// treated as a format error.
TEST(ClipboardFormatError, FiveWordsAsciiCaseInsensitive) {
    EXPECT_TRUE(is_clipboard_format_error("No IMAGE here"));
    EXPECT_TRUE(is_clipboard_format_error("bad content"));
    EXPECT_TRUE(is_clipboard_format_error(platform::CLIPBOARD_EMPTY_MESSAGE));
    EXPECT_TRUE(is_clipboard_format_error("not Available"));
    EXPECT_FALSE(is_clipboard_format_error("disk full"));
    EXPECT_FALSE(is_clipboard_format_error("ｉｍａｇｅ"));  // full-width letters
}

}  // namespace
}  // namespace fennick::testing
