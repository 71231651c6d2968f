// The hotkey handler and the quick append, driven with the fake desktop in a temporary home.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "commands/command_harness.hpp"
#include "hotkeys/global_hotkey.hpp"
#include "hotkeys/hotkey.hpp"
#include "hotkeys/hotkey_settings.hpp"
#include "hotkeys/quick_append.hpp"
#include "settings/settings_json.hpp"

namespace fennick::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// Two different ids for the context. The press of 99 below matches neither, and one test builds a
// context with 7 for both.
constexpr std::uint32_t SHOW_ID = 1, APPEND_ID = 2;

// Fixture on the temporary home. busy is shared with the context and the quick-append runs it
// starts. A run holds it true until the run ends, so tests poll it to know when a background run
// has finished.
class Hotkeys : public Home {
protected:
    std::shared_ptr<std::atomic<bool>> busy = std::make_shared<std::atomic<bool>>(false);
    HotkeyContext context{busy, SHOW_ID, APPEND_ID};

    void SetUp() override {
        Home::SetUp();
        // A parseable default settings file exists before each test; tests that need broken or
        // missing settings overwrite or remove it.
        write_default_settings();
    }
    // Sends only pressed events; tests that need released events send them directly.
    void press(std::uint32_t id) { handle_global_hotkey(context, {id, HotkeyState::pressed}); }
    // Presses the quick-append hotkey and waits until the run has ended.
    void quick_append() {
        press(APPEND_ID);
        wait_idle();
    }
    void wait_idle() {
        // Polls every 2 ms for up to 20 s. The ASSERT fails the test if busy never cleared,
        // instead of letting later reads race a run that is still writing.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (busy->load() && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_FALSE(busy->load()) << "quick append never ended";
    }
};

// Only a press of a known id acts. Two releases and a press of 99 make no window call, start no
// run and create no note.
TEST_F(Hotkeys, ReleasedAndUnknownEventsDoNothing) {
    fake::set_clipboard_text("x");
    handle_global_hotkey(context, {SHOW_ID, HotkeyState::released});
    handle_global_hotkey(context, {APPEND_ID, HotkeyState::released});
    press(99);
    EXPECT_THAT(fake::windows().calls, IsEmpty());
    EXPECT_FALSE(busy->load());
    EXPECT_FALSE(std::filesystem::exists(today_note()));
}

// The order checked is: query the minimised state, unminimise, centre, show, focus. The second
// press finds the window no longer minimised and skips unminimize, so it adds four calls for nine
// in all.
TEST_F(Hotkeys, ShowBringsAMinimisedWindowUp) {
    fake::windows().by_label["main"].minimized = true;
    press(SHOW_ID);
    EXPECT_THAT(fake::windows().calls,
                ElementsAre("is_minimized main", "unminimize main", "center main", "show main", "focus main"));
    press(SHOW_ID);  // a second press does the same and never hides
    EXPECT_EQ(fake::windows().calls.size(), 9u);
    EXPECT_TRUE(fake::windows().by_label["main"].visible);
}

// One injected window failure, the calls the fake must record afterwards, and the single
// standard-error line it must cause.
struct WindowFault {
    const char* name;
    std::function<void(fake::Window&)> inject;
    std::vector<std::string> calls;
    std::string stderr_text;
};
void PrintTo(const WindowFault& c, std::ostream* os) { *os << c.name; }

class ShowFaults : public Hotkeys, public ::testing::WithParamInterface<WindowFault> {};

// Each failure gives exactly its own line, and only a failed show stops the steps after it. A
// failed minimised-state query skips unminimize but still centres, shows and focuses.
TEST_P(ShowFaults, EachFailureAloneOnStandardError) {
    fake::windows().by_label["main"].minimized = true;
    GetParam().inject(fake::windows().by_label["main"]);
    ReportedLines reported;
    press(SHOW_ID);
    EXPECT_EQ(reported.take(), GetParam().stderr_text);
    EXPECT_EQ(fake::windows().calls, GetParam().calls);
}

const WindowFault show_faults[] = {
    {"minimized_query",
     [](auto& w) { w.fail_is_minimized = "no state"; },
     {"is_minimized main", "center main", "show main", "focus main"},
     "failed to read capture window minimized state: no state\n"},
    {"unminimize",
     [](auto& w) { w.fail_unminimize = "stuck"; },
     {"is_minimized main", "unminimize main", "center main", "show main", "focus main"},
     "failed to unminimize capture window: stuck\n"},
    {"center",
     [](auto& w) { w.fail_center = "no screen"; },
     {"is_minimized main", "unminimize main", "center main", "show main", "focus main"},
     "failed to center capture window: no screen\n"},
    {"show_stops_before_focus",
     [](auto& w) { w.fail_show = "hidden for good"; },
     {"is_minimized main", "unminimize main", "center main", "show main"},
     "failed to show capture window: hidden for good\n"},
    {"focus",
     [](auto& w) { w.fail_focus = "refused"; },
     {"is_minimized main", "unminimize main", "center main", "show main", "focus main"},
     "failed to focus capture window: refused\n"},
};

// The name field becomes the test-name suffix, so a failing row is reported by that name.
INSTANTIATE_TEST_SUITE_P(Cases, ShowFaults, ::testing::ValuesIn(show_faults),
                         [](const ::testing::TestParamInfo<WindowFault>& i) { return std::string(i.param.name); });

// With no window labelled main, the show fails with a single line naming that cause.
TEST_F(Hotkeys, ShowWithoutMainWindow) {
    fake::windows().by_label.clear();
    ReportedLines reported;
    press(SHOW_ID);
    EXPECT_EQ(reported.take(), "failed to show capture window: main window not found\n");
}

// With the same id for both actions, a press counts as show. It makes four window calls (the
// window is not minimised, so no unminimize), never sets busy and writes no note.
TEST_F(Hotkeys, SameHotkeyForBothAlwaysShows) {
    HotkeyContext same{busy, 7, 7};
    fake::set_clipboard_text("never appended");
    handle_global_hotkey(same, {7, HotkeyState::pressed});
    EXPECT_FALSE(busy->load());
    EXPECT_EQ(fake::windows().calls.size(), 4u);
    EXPECT_FALSE(std::filesystem::exists(today_note()));
}

TEST_F(Hotkeys, QuickAppendOfTextNotifiesAppended) {
    // The clipboard text is padded with spaces, and the checks look only for the inner text. The
    // note also holds a fixed label string, and exactly one notification with the Fennick title is
    // shown.
    fake::set_clipboard_text("  from the clipboard  ");
    quick_append();
    const std::string note = read_file(today_note());
    EXPECT_THAT(note, HasSubstr("from the clipboard"));
    EXPECT_THAT(note, HasSubstr("剪贴板"));
    EXPECT_THAT(fake::notifications(), ElementsAre(fake::Notification{"Fennick", "已追加到今日记录"}));
}

TEST_F(Hotkeys, QuickAppendOfHtmlStoresMarkdown) {
    // When both are offered, the HTML is used instead of the plain text: the list items come out
    // as Markdown bullets.
    fake::set_clipboard_text("plain");
    fake::set_clipboard_html("<ul><li>one</li><li>two</li></ul>");
    quick_append();
    EXPECT_THAT(read_file(today_note()), HasSubstr("- one"));
}

// A source that offers HTML and no text target: the HTML is the capture.
TEST_F(Hotkeys, QuickAppendOfHtmlWithoutTextStoresMarkdown) {
    // After the reset, only the HTML can yield a capture.
    fake::reset_clipboard();  // no text, no image
    fake::set_clipboard_html("<p>only <b>html</b></p>");
    quick_append();
    EXPECT_THAT(read_file(today_note()), HasSubstr("only **html**"));
    EXPECT_THAT(fake::notifications(), ElementsAre(fake::Notification{"Fennick", "已追加到今日记录"}));
    // The fake clipboard is guarded by its mutex, so reading its counters takes the mutex too.
    // Zero image reads shows the image fallback was never tried once the HTML gave content.
    std::lock_guard lock(fake::clipboard_mutex());
    EXPECT_EQ(fake::clipboard().image_reads, 0);
}

TEST_F(Hotkeys, SecondPressWhileRunningLeavesNoTrace) {
    fake::set_clipboard_text("once");
    // Hanging the notification holds the first run busy after its note is written, so the next two
    // presses land while it is still running.
    fake::hang_notifications(true);  // holds the first run at its notification
    press(APPEND_ID);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The note file appearing is the sign that the first run has appended and is now waiting at
    // its notification.
    while (!std::filesystem::exists(today_note()) && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(busy->load());
    press(APPEND_ID);
    press(APPEND_ID);
    fake::hang_notifications(false);
    wait_idle();
    const std::string note = read_file(today_note());
    // find equals rfind only when "once" occurs a single time: the presses made during the run
    // appended nothing and sent no notification.
    EXPECT_EQ(note.find("once"), note.rfind("once"));
    EXPECT_EQ(fake::notifications().size(), 1u);
    // Once busy has cleared, a press runs again, and a second "once" appears in the note.
    quick_append();  // after the end, the next press runs again
    const std::string again = read_file(today_note());
    EXPECT_NE(again.find("once"), again.rfind("once"));
}

TEST_F(Hotkeys, ImageOnlyClipboardAppendsScreenshot) {
    // With no text, the run reports one line and falls back to the image. The image is saved as
    // one file under attachments, and the note gets its fixed label string.
    fake::set_clipboard_image(2, 2);
    ReportedLines reported;
    quick_append();
    EXPECT_EQ(reported.take(), "clipboard text unavailable, trying image fallback: " +
                                   std::string(platform::CLIPBOARD_EMPTY_MESSAGE) + "\n");
    EXPECT_THAT(read_file(today_note()), HasSubstr("截图"));
    EXPECT_EQ(files_below(notes() / "attachments").size(), 1u);
    EXPECT_THAT(fake::notification_bodies(), ElementsAre("已追加到今日记录"));
}

// Both reads fail with the empty message, each on its own line. Nothing is stored, not even the
// notes folder, and the notification is the one for nothing to append.
TEST_F(Hotkeys, EmptyClipboardTwoLinesAndNothingToAppend) {
    ReportedLines reported;
    quick_append();
    const std::string m(platform::CLIPBOARD_EMPTY_MESSAGE);
    EXPECT_EQ(reported.take(), "clipboard text unavailable, trying image fallback: " + m +
                                   "\nfailed to read clipboard image: " + m + "\n");
    EXPECT_THAT(fake::notification_bodies(), ElementsAre("剪贴板里没有可追加的文字或图片"));
    EXPECT_FALSE(std::filesystem::exists(notes()));
}

// A read that took too long (a very large copy) is not told as an empty clipboard; text or an image
// that was read all the same is still appended.
struct SlowRead {
    const char* name;
    // Sets the fake clipboard's errors and contents; the test calls it under the clipboard mutex.
    std::function<void(fake::Clipboard&)> set;
    std::string stderr_text;
    std::string notification;
};
void PrintTo(const SlowRead& c, std::ostream* os) { *os << c.name; }

class SlowReads : public Hotkeys, public ::testing::WithParamInterface<SlowRead> {};

// A timed-out read ends the run with the too-slow notification unless some text or image was read,
// in which case the run appends. The note exists exactly when the notification is the appended
// one.
TEST_P(SlowReads, ToldAsTooSlowUnlessSomethingWasRead) {
    {
        std::lock_guard l(fake::clipboard_mutex());
        GetParam().set(fake::clipboard());
    }
    ReportedLines reported;
    quick_append();
    EXPECT_EQ(reported.take(), GetParam().stderr_text);
    EXPECT_THAT(fake::notification_bodies(), ElementsAre(GetParam().notification));
    const bool appended = GetParam().notification == "已追加到今日记录";
    EXPECT_EQ(std::filesystem::exists(today_note()), appended);
}

// Pieces the expected output is built from. An HTML timeout is one line that comes before the text
// attempt, and the text and image lines each end with the message of their own read.
const std::string slow(platform::CLIPBOARD_TIMED_OUT_MESSAGE), none(platform::CLIPBOARD_EMPTY_MESSAGE);
const std::string html_line = "failed to read clipboard HTML, using plain text fallback: " + slow + "\n";
const std::string text_line = "clipboard text unavailable, trying image fallback: ";
const std::string image_line = "failed to read clipboard image: ";
const std::string too_slow = "读取剪贴板超时（内容太大或来源程序没有响应），未追加任何内容";

// Blank text counts as no text, so html_and_blank_text ends like html_only. When the plain text is
// read, only the HTML line is written. When the image is read, the image read adds no line.
const SlowRead slow_reads[] = {
    {"html_only", [](auto& c) { c.html_error = slow; }, html_line + text_line + slow + "\n" + image_line + none + "\n",
     too_slow},
    {"html_and_blank_text",
     [](auto& c) {
         c.html_error = slow;
         c.text = " \n ";
     },
     html_line + text_line + slow + "\n" + image_line + none + "\n", too_slow},
    {"text", [](auto& c) { c.text_error = slow; }, text_line + slow + "\n" + image_line + none + "\n", too_slow},
    {"image", [](auto& c) { c.image_error = slow; }, text_line + none + "\n" + image_line + slow + "\n", too_slow},
    {"html_but_text_read",
     [](auto& c) {
         c.html_error = slow;
         c.text = "the plain text";
     },
     html_line, "已追加到今日记录"},
    {"html_but_image_read",
     [](auto& c) {
         c.html_error = slow;
         // An image the fake returns without error, with four bytes of data.
         platform::ClipboardImage image{1, 1, std::string("\xff\x00\x00\xff", 4)};
         c.image = image;
     },
     html_line + text_line + slow + "\n", "已追加到今日记录"},
};

INSTANTIATE_TEST_SUITE_P(Cases, SlowReads, ::testing::ValuesIn(slow_reads),
                         [](const ::testing::TestParamInfo<SlowRead>& i) { return std::string(i.param.name); });

// Whitespace-only text writes no text-read line. The run goes straight to the image read, and that
// read's empty failure is the only line.
TEST_F(Hotkeys, BlankTextNoImageGoesStraightToTheImageRead) {
    fake::set_clipboard_text("   ");
    ReportedLines reported;
    quick_append();
    EXPECT_EQ(reported.take(),
              "failed to read clipboard image: " + std::string(platform::CLIPBOARD_EMPTY_MESSAGE) + "\n");
}

// An image read that throws is seen as a failed task when joined. The line names the join failure,
// and the notification is the generic read failure. wait_idle inside quick_append also shows that
// busy was cleared.
TEST_F(Hotkeys, ThrowingImageReadClearsTheFlagAndNotifies) {
    {
        std::lock_guard l(fake::clipboard_mutex());
        fake::clipboard().image_read_throws = true;
    }
    ReportedLines reported;
    quick_append();
    EXPECT_EQ(reported.take(),
              "clipboard text unavailable, trying image fallback: " + std::string(platform::CLIPBOARD_EMPTY_MESSAGE) +
                  "\nfailed to join clipboard image read task: task failed: clipboard reader crashed\n");
    EXPECT_THAT(fake::notification_bodies(), ElementsAre("读取剪贴板失败"));
}

// The broken file is reported twice: first when resolving the processor, which falls back to auto,
// then when appending the text, which fails and is notified as a failed text save.
TEST_F(Hotkeys, UnparsableSettingsWithText) {
    write_file(settings_file(), "{");
    fake::set_clipboard_text("lost? no: reported");
    ReportedLines reported;
    quick_append();
    const std::string p = settings_file().string();
    EXPECT_EQ(reported.take(), "failed to load settings for quick append processor, using auto: cannot parse " + p +
                                   "\nfailed to append clipboard text: cannot parse " + p + "\n");
    EXPECT_THAT(fake::notification_bodies(), ElementsAre("保存剪贴板文字失败"));
}

// Text that could not be saved is told as not saved, not left to standard error alone.
using NotesPaths = std::function<std::string(const std::filesystem::path& notes, const std::filesystem::path& note)>;
// Breaks the notes folder or today's note before the run, and builds the expected failure text
// from those two paths.
struct TextFault {
    const char* name;
    std::function<void(const std::filesystem::path& notes, const std::filesystem::path& note)> break_notes;
    NotesPaths outermost;  // the failure's text on the standard-error line
};
void PrintTo(const TextFault& c, std::ostream* os) { *os << c.name; }

class QuickAppendTextFaults : public Hotkeys, public ::testing::WithParamInterface<TextFault> {};

TEST_P(QuickAppendTextFaults, NotifiedAndWrittenToStandardError) {
    // After the failure, today's note is not a regular file: it is either missing or still the
    // folder the case put there.
    GetParam().break_notes(notes(), today_note());
    fake::set_clipboard_text("never lost silently");
    ReportedLines reported;
    quick_append();
    EXPECT_EQ(reported.take(),
              "failed to append clipboard text: " + GetParam().outermost(notes(), today_note()) + "\n");
    EXPECT_THAT(fake::notifications(), ElementsAre(fake::Notification{"Fennick", "保存剪贴板文字失败"}));
    EXPECT_FALSE(std::filesystem::is_regular_file(today_note()));

    // Mended, the next press appends and says so: the failed one left nothing behind.
    std::filesystem::remove_all(notes());
    // Drops the failed run's notification so ElementsAre sees only the second run's.
    fake::reset_notifications();
    quick_append();
    EXPECT_THAT(fake::notification_bodies(), ElementsAre("已追加到今日记录"));
    const std::string note = read_file(today_note());
    EXPECT_EQ(note.find("never lost silently"), note.rfind("never lost silently"));
}

// A plain file where the notes folder belongs fails at creating the folder. A folder at the note's
// path fails at opening the note for append.
const TextFault text_faults[] = {
    {"file_in_place_of_the_folder", [](auto& notes, auto&) { write_file(notes, "x\n"); },
     [](auto& notes, auto&) { return "failed to create storage directory " + notes.string(); }},
    {"note_is_a_folder", [](auto&, auto& note) { std::filesystem::create_directories(note); },
     [](auto&, auto& note) { return "failed to open note file for append " + note.string(); }},
};

INSTANTIATE_TEST_SUITE_P(Cases, QuickAppendTextFaults, ::testing::ValuesIn(text_faults),
                         [](const ::testing::TestParamInfo<TextFault>& i) { return std::string(i.param.name); });

TEST_F(Hotkeys, UnparsableSettingsWithImage) {
    // As with text, the settings line comes first. The image path then fails on the same parse
    // error and notifies the failed image save.
    write_file(settings_file(), "{");
    fake::set_clipboard_image(1, 1);
    ReportedLines reported;
    quick_append();
    const std::string p = settings_file().string();
    EXPECT_EQ(reported.take(), "failed to load settings for quick append processor, using auto: cannot parse " + p +
                                   "\nclipboard text unavailable, trying image fallback: " +
                                   std::string(platform::CLIPBOARD_EMPTY_MESSAGE) +
                                   "\nfailed to append clipboard image: cannot parse " + p + "\n");
    EXPECT_THAT(fake::notification_bodies(), ElementsAre("保存剪贴板图片失败"));
}

TEST_F(Hotkeys, DroppedTaskClearsTheFlag) {
    // A job that is built and dropped without ever running must still clear busy; otherwise every
    // later press would be ignored.
    busy->store(true);
    { auto never_run = quick_append_job(busy); }
    EXPECT_FALSE(busy->load());
}

TEST_F(Hotkeys, RefusedNotificationOneLine) {
    // A refused notification costs one standard-error line and does not undo the append.
    fake::refuse_notifications("dbus down");
    fake::set_clipboard_text("kept");
    ReportedLines reported;
    quick_append();
    EXPECT_EQ(reported.take(), "failed to show fennick notification: dbus down\n");
    EXPECT_THAT(read_file(today_note()), HasSubstr("kept"));
}

// A configured processor id, whether the thought_card item is enabled, and the id
// resolve_quick_append_processor must return.
struct ProcessorCase {
    const char* name;
    std::string configured;
    bool item_enabled;
    std::string resolved;
};
void PrintTo(const ProcessorCase& c, std::ostream* os) { *os << c.name; }

class QuickAppendProcessor : public Hotkeys, public ::testing::WithParamInterface<ProcessorCase> {};

TEST_P(QuickAppendProcessor, Resolves) {
    AppSettings s = settings_with_notes();
    s.processors.default_quick_append_processor_id = GetParam().configured;
    // Only thought_card is toggled; the other items keep their default state.
    for (auto& item : s.processors.items) {
        if (item.id == "thought_card") item.enabled = GetParam().item_enabled;
    }
    write_settings(s);
    EXPECT_EQ(resolve_quick_append_processor(), GetParam().resolved);
}

// Ids are trimmed and matched with case counting, and "auto" and "none" pass through. An unknown,
// empty, disabled or differently cased id falls back to auto.
const ProcessorCase processor_cases[] = {
    {"padded_enabled", "  thought_card  ", true, "thought_card"},
    {"disabled", "thought_card", false, "auto"},
    {"unknown", "no_such", true, "auto"},
    {"empty", "", true, "auto"},
    {"none", " none ", true, "none"},
    {"auto", "auto", true, "auto"},
    {"case_differs", "Thought_Card", true, "auto"},
};

INSTANTIATE_TEST_SUITE_P(Cases, QuickAppendProcessor, ::testing::ValuesIn(processor_cases),
                         [](const ::testing::TestParamInfo<ProcessorCase>& i) { return std::string(i.param.name); });

TEST_F(Hotkeys, LoadHotkeySettings) {
    AppSettings s = settings_with_notes();
    s.hotkeys = {"Ctrl+Shift+K", "Alt+F2"};
    write_settings(s);
    // Stored values load as written.
    EXPECT_EQ(load_hotkey_settings(), (HotkeySettings{"Ctrl+Shift+K", "Alt+F2"}));

    s.hotkeys = {"Ctrl+Alt+Space", "Ctrl+Alt+V"};  // an old show hotkey, replaced when loaded
    write_settings(s);
    EXPECT_EQ(load_hotkey_settings().show_capture, "Ctrl+Alt+J");

    // An unparseable file gives the defaults plus one line, while a missing file gives the
    // defaults with no line at all.
    write_file(settings_file(), "nonsense");
    ReportedLines reported;
    EXPECT_EQ(load_hotkey_settings(), (HotkeySettings{"Ctrl+Alt+J", "Ctrl+Alt+V"}));
    EXPECT_EQ(reported.take(),
              "failed to load settings for hotkeys, using defaults: cannot parse " + settings_file().string() + "\n");

    std::filesystem::remove(settings_file());
    EXPECT_EQ(load_hotkey_settings(), (HotkeySettings{"Ctrl+Alt+J", "Ctrl+Alt+V"}));
    EXPECT_EQ(reported.take(), "");
}

TEST_F(Hotkeys, DefaultHotkeysParse) {
    // The defaults are fed straight to parse_hotkey, so changing either one must keep them
    // accepted.
    const HotkeySettings d = load_hotkey_settings();
    EXPECT_TRUE(parse_hotkey(d.show_capture).ok());
    EXPECT_TRUE(parse_hotkey(d.quick_append_clipboard).ok());
}

}  // namespace
}  // namespace fennick::testing
