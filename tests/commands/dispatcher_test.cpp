// The native side driven by calls, as the pages make them: answers, note files, attachments and
// settings.json in a temporary home.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "chat_test_server/chat_test_server.hpp"
#include "commands/command_harness.hpp"
#include "commands/heap_meter.hpp"
#include "image_files.hpp"
#include "platform/file_io.hpp"
#include "settings/settings_json.hpp"
#include "std_regex_matchers.hpp"

namespace fennick::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

class Dispatcher : public Home {};

// Each name is close to a real command but not one: a wrong case, a trailing space, an empty name,
// an extra suffix or a plugin-style name. dispatch_command must return false and never call the
// reply callback.
TEST_F(Dispatcher, NamesNotOursAreNotHandled) {
    for (const char* name : {"Get_settings", "get_settings ", "", "greet2", "plugin:window|show", "save_text_recorD"}) {
        bool answered = false;
        EXPECT_FALSE(dispatch_command(Invocation{name, "{}", [&](CommandAnswer) { answered = true; }})) << name;
        EXPECT_FALSE(answered) << name;
    }
    // A name that is not handled touches nothing on disk: Home's SetUp writes no settings.json, so
    // one here could only have come from the dispatch.
    EXPECT_FALSE(std::filesystem::exists(settings_file()));
}

// greet answers a JSON string: the first character of the answer is a quote. When the `name` key
// is missing, the rejection names both the argument and the command.
TEST_F(Dispatcher, Greet) {
    auto r = call("greet", R"({"name":"Ada"})");
    ASSERT_TRUE(r.answered);
    EXPECT_TRUE(r.answer.ok);
    EXPECT_THAT(r.answer.json, HasSubstr("Ada"));
    EXPECT_EQ(r.answer.json.front(), '"');
    auto missing = call("greet", "{}");
    EXPECT_FALSE(missing.answer.ok);
    EXPECT_EQ(missing.answer.json,
              js("invalid args `name` for command `greet`: command greet missing required key name"));
}

// With no settings.json, get_settings answers the defaults, for example the capture hotkey
// Ctrl+Alt+J. Only reading them must not create the Fennick config folder.
TEST_F(Dispatcher, GetSettingsWithoutFileAnswersDefaultsAndCreatesNothing) {
    auto r = call("get_settings", "{}");
    ASSERT_TRUE(r.answered);
    ASSERT_TRUE(r.answer.ok) << r.answer.json;
    auto parsed = parse_settings_json(r.answer.json);
    ASSERT_TRUE(parsed.ok()) << parsed.error().message();
    EXPECT_EQ(parsed->hotkeys.show_capture, "Ctrl+Alt+J");
    EXPECT_FALSE(std::filesystem::exists(config() / "Fennick"));
}

TEST_F(Dispatcher, SaveSettingsThenGetSettingsAnswersWhatWasWritten) {
    AppSettings s = settings_with_notes();
    s.tags = {"work", "idea"};
    // The body is the JSON object text of `s`. It is spliced in as the value of the `settings`
    // key.
    const std::string body = settings_response_body(s);
    auto saved = call("save_settings", R"({"settings":)" + body + "}");
    ASSERT_TRUE(saved.answered);
    EXPECT_TRUE(saved.answer.ok) << saved.answer.json;
    // A successful save answers the JSON literal null, not an object.
    EXPECT_EQ(saved.answer.json, "null");
    ASSERT_TRUE(std::filesystem::exists(settings_file()));
    EXPECT_THAT(read_file(settings_file()), HasSubstr("\"work\""));

    // The saved file is read back through get_settings, so both the tags and save_dir must survive
    // the round trip.
    auto got = call("get_settings", "{}");
    ASSERT_TRUE(got.answer.ok);
    auto parsed = parse_settings_json(got.answer.json);
    ASSERT_TRUE(parsed.ok());
    EXPECT_EQ(parsed->tags, s.tags);
    EXPECT_EQ(parsed->save_dir, notes().string());
}

// save_settings also takes the settings as a positional array. It holds the values of the written
// record in the order items() yields them, without their keys.
TEST_F(Dispatcher, SaveSettingsArrayFormAccepted) {
    const AppSettings s = settings_with_notes();
    const json::Json j = json::write_record(s);
    json::Json array = json::Json::array();
    for (const auto& [k, v] : j.items()) array.push_back(v);
    auto r = call("save_settings", R"({"settings":)" + json::to_compact(array) + "}");
    EXPECT_TRUE(r.answer.ok) << r.answer.json;
    EXPECT_TRUE(std::filesystem::exists(settings_file()));
}

// One malformed call. `name` becomes the test-case suffix, and `rejection` is the plain expected
// text, compared only after JSON quoting.
struct BadArgs {
    const char* name;
    std::string command;
    std::string args;
    std::string rejection;
};
// Lets gtest print a case by its name instead of dumping the struct's bytes.
void PrintTo(const BadArgs& c, std::ostream* os) { *os << c.name; }

class DispatcherBadArgs : public Home, public ::testing::WithParamInterface<BadArgs> {};

// Malformed arguments are rejected before anything is read or written.
TEST_P(DispatcherBadArgs, RejectedAndNothingOnDisk) {
    // The settings file is written first so a rejected call can be checked to leave it byte for
    // byte as it was.
    write_default_settings();
    const std::string settings_before = read_file(settings_file());
    auto r = call(GetParam().command, GetParam().args);
    ASSERT_TRUE(r.handled);
    ASSERT_TRUE(r.answered);
    EXPECT_FALSE(r.answer.ok);
    EXPECT_EQ(r.answer.json, js(GetParam().rejection));
    // A rejection must not create the notes folder or raise a desktop notification.
    EXPECT_FALSE(std::filesystem::exists(notes()));
    EXPECT_EQ(read_file(settings_file()), settings_before);
    EXPECT_TRUE(fake::notifications().empty());
}

// Parser positions are 1-based. In text_invalid_utf8 the \xff byte is the 24th character of the
// input. In text_not_json the input `{"request":` is 11 characters long, so EOF is reported at
// column 11. Both clipboard commands report the same expected struct name.
const BadArgs bad_args[] = {
    {"text_missing_content", "save_text_record", R"({"request":{"tags":[],"source_type":"text"}})",
     "invalid args `request` for command `save_text_record`: missing field `content`"},
    {"text_missing_request", "save_text_record", "{}",
     "invalid args `request` for command `save_text_record`: command save_text_record missing required key request"},
    {"text_wrong_types", "save_text_record", R"({"request":{"tags":"x","content":5,"source_type":"text"}})",
     "invalid args `request` for command `save_text_record`: invalid type: integer `5`, expected a string"},
    {"text_invalid_utf8", "save_text_record",
     "{\"request\":{\"content\":\"\xff\",\"tags\":[],\"source_type\":\"text\"}}",
     "invalid args `request` for command `save_text_record`: invalid unicode code point at line 1 column 24"},
    {"text_not_json", "save_text_record", "{\"request\":",
     "invalid args `request` for command `save_text_record`: EOF while parsing a value at line 1 column 11"},
    {"text_args_not_object", "save_text_record", "[]",
     "invalid args `request` for command `save_text_record`: invalid type: sequence, expected a map"},
    {"image_missing_note", "save_image_record", R"({"request":{"source_file_path":"/x.png","tags":[]}})",
     "invalid args `request` for command `save_image_record`: missing field `note`"},
    {"clipboard_request_null", "save_clipboard_record", R"({"request":null})",
     "invalid args `request` for command `save_clipboard_record`: invalid type: null, expected struct SaveClipboardImageRequest"},
    {"clipboard_image_request_null", "save_clipboard_image_record", R"({"request":null})",
     "invalid args `request` for command `save_clipboard_image_record`: invalid type: null, expected struct SaveClipboardImageRequest"},
    {"settings_missing", "save_settings", "{}",
     "invalid args `settings` for command `save_settings`: command save_settings missing required key settings"},
    {"settings_string", "save_settings", R"({"settings":"x"})",
     "invalid args `settings` for command `save_settings`: invalid type: string \"x\", expected struct AppSettings"},
};

// Each instance is named after its case's `name` field, so a failure reads as
// Cases/DispatcherBadArgs.RejectedAndNothingOnDisk/text_wrong_types and the like.
INSTANTIATE_TEST_SUITE_P(Cases, DispatcherBadArgs, ::testing::ValuesIn(bad_args),
                         [](const ::testing::TestParamInfo<BadArgs>& i) { return std::string(i.param.name); });

// Arguments are read as the shell's parsed value: of repeated keys the last counts, at every level.
TEST_F(Dispatcher, RepeatedArgumentKeysTakeTheLastValue) {
    // `content` first holds the integer 5, which alone would be rejected as in text_wrong_types.
    // The call succeeds only because the later string replaces it. The later source_type `code`
    // adds the code tag checked below.
    write_default_settings();
    auto r = call("save_text_record",
                  R"({"request":{"content":5,"content":"later","tags":[],"source_type":"text","source_type":"code"}})");
    ASSERT_TRUE(r.answered);
    EXPECT_TRUE(r.answer.ok) << r.answer.json;
    const std::string note = read_file(today_note());
    EXPECT_THAT(note, HasSubstr("later"));
    EXPECT_THAT(note, HasSubstr("#代码"));

    AppSettings s = settings_with_notes();
    json::Json j = json::write_record(s);
    const std::string text = json::to_compact(j);
    // substr(1) drops the opening brace of the compact record. The object therefore starts with
    // save_dir "/first", followed by every field of the record, including the real save_dir. The
    // stored value must be that later one.
    const std::string repeated = "{\"settings\":{\"save_dir\":\"/first\"," + text.substr(1) + "}";
    auto saved = call("save_settings", repeated);
    ASSERT_TRUE(saved.answer.ok) << saved.answer.json;
    auto stored = parse_settings_json(read_file(settings_file()));
    ASSERT_TRUE(stored.ok());
    EXPECT_EQ(stored->save_dir, notes().string());
}

// A page may send an object of very many keys: each key is not searched for among the others
// (that stalled the UI thread for minutes), and of repeated keys the last still counts.
TEST_F(Dispatcher, ManyArgumentKeysAnsweredWithTheLastOfRepeatedOnes) {
    // The request has 60000 filler keys k0..k59999. `content` appears first, then again at i = 0,
    // 20000 and 40000 ("again 0", "again 20000", "again 40000"), and finally as "last": five
    // occurrences, of which only the fifth may reach the note.
    write_default_settings();
    std::string request = R"({"content":"first")";
    for (int i = 0; i < 60000; ++i) {
        request += ",\"k" + std::to_string(i) + "\":" + std::to_string(i);
        if (i % 20000 == 0) request += R"(,"content":"again )" + std::to_string(i) + "\"";
    }
    request += R"(,"tags":[],"content":"last","source_type":"text"})";
    auto r = call("save_text_record", R"({"request":)" + request + "}");
    ASSERT_TRUE(r.answered);
    // The 120 s bound in call() turns a lookup that scanned all keys for every key into a failure
    // instead of a hang.
    ASSERT_TRUE(r.answer.ok) << r.answer.json;
    const std::string note = read_file(today_note());
    EXPECT_THAT(note, HasSubstr("last"));
    EXPECT_THAT(note, Not(HasSubstr("again")));
    EXPECT_THAT(note, Not(HasSubstr("first")));
}

TEST_F(Dispatcher, HugeContentRefusedBeforeParsing) {
    write_default_settings();
    // The input is 10 MiB of content plus 57 bytes of wrapping JSON: 23 before the content and 34
    // after. That gives the 10485817 bytes in the message, against a limit of 8388608 (8 MiB).
    const std::string content(10 * 1024 * 1024, 'a');
    auto r = call("save_text_record", R"({"request":{"content":")" + content + R"(","tags":[],"source_type":"text"}})");
    ASSERT_TRUE(r.answered);
    EXPECT_FALSE(r.answer.ok);
    EXPECT_THAT(r.answer.json,
                HasSubstr("invalid args `request` for command `save_text_record`: input of 10485817 bytes "
                          "exceeds the limit of 8388608 bytes"));
    // The limit is hit before any note folder is made.
    EXPECT_FALSE(std::filesystem::exists(notes()));
}

// processor_id null is accepted as absent. The answer's second field is false here, where no
// processor marker is written.
TEST_F(Dispatcher, SaveTextRecordWritesTodaysNote) {
    write_default_settings();
    auto r =
        call("save_text_record",
             R"({"request":{"content":"买牛奶 and bread","tags":["home"],"source_type":"text","processor_id":null}})");
    ASSERT_TRUE(r.answered);
    ASSERT_TRUE(r.answer.ok) << r.answer.json;
    EXPECT_EQ(r.answer.json, save_result_body({today_note().string(), false}));
    const std::string note = read_file(today_note());
    EXPECT_THAT(note, HasSubstr("买牛奶 and bread"));
    EXPECT_THAT(note, HasSubstr("#home"));
    EXPECT_THAT(note, Not(HasSubstr("fennick-processor")));
}

TEST_F(Dispatcher, SaveTextRecordWithAiJobGetsMarkerAndAnswersAtOnce) {
    AppSettings s = settings_with_notes();
    s.ai.enabled = true;
    s.processors.default_manual_processor_id = "thought_card";
    write_settings(s);
    // AI is enabled with a default processor and a key in the environment, so the capture is
    // marked for an AI job. The local server's 500 makes that job fail. The failure line is caught
    // by ReportedLines.
    fennick::testing::set_env("DEEPSEEK_API_KEY", "sk-test");
    // The AI task runs on after the answer: a local service that refuses makes it fail here,
    // instead of reaching the real one or printing into a later test.
    ChatTestServer service;
    service.answer(500, "{}");
    ChatOptions local;
    local.endpoint = service.url();
    set_chat_options(local);
    ReportedLines reported;
    auto r =
        call("save_text_record", R"({"request":{"content":"an idea worth keeping","tags":[],"source_type":"text"}})");
    // The key is unset as soon as call() has answered. The request checked below still carries it,
    // as a Bearer authorization header.
    fennick::testing::unset_env("DEEPSEEK_API_KEY");
    // The AI failure is reported on stderr after the answer, so the test waits for the line before
    // checking anything else.
    EXPECT_TRUE(reported.wait_for("failed to process record with AI: ")) << reported.text();
    EXPECT_THAT(reported.take(), HasSubstr("failed to process record with AI: "));
    EXPECT_EQ(service.requests().at(0).authorization, "Bearer sk-test");
    ASSERT_TRUE(r.answer.ok) << r.answer.json;
    // The second field is true here, alongside the marker written into the note.
    EXPECT_EQ(r.answer.json, save_result_body({today_note().string(), true}));
    // The marker carries a version-4 UUID: the third group starts with 4, and the fourth with one
    // of 8, 9, a or b.
    EXPECT_THAT(read_file(today_note()),
                fennick::testing::ContainsStdRegex("fennick-processor:[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-"
                                                   "[89ab][0-9a-f]{3}-[0-9a-f]{12}"));
}

TEST_F(Dispatcher, UnparsableSettingsFileFailsTheCaptureAndWritesNoNote) {
    // The settings file is not JSON. Column 3 of "{ not json" is the `n` where a key string was
    // expected.
    write_file(settings_file(), "{ not json");
    auto r = call("save_text_record", R"({"request":{"content":"x","tags":[],"source_type":"text"}})");
    EXPECT_FALSE(r.answer.ok);
    const std::string unparsable =
        "cannot parse " + settings_file().string() + ": key must be a string at line 1 column 3";
    EXPECT_EQ(r.answer.json, js(unparsable));
    EXPECT_FALSE(std::filesystem::exists(notes()));
    // The today view fails with the very same text as the capture: both read the same settings
    // file first.
    auto inbox = call("get_today_inbox", "{}");
    EXPECT_EQ(inbox.answer.json, js(unparsable));
}

// A page is told why, not only what, failed: the whole chain, and each text as written.
struct Chained {
    const char* name;
    std::function<void(const std::filesystem::path& home, AppSettings&)> arrange;  // before the settings are written
    bool store_refuses;                                                            // from the call on
    std::string command;
    std::function<std::string(const AppSettings&)> args, rejection;
    std::string stderr_text;
};
void PrintTo(const Chained& c, std::ostream* os) { *os << c.name; }

class DispatcherChains : public Home, public ::testing::WithParamInterface<Chained> {};

TEST_P(DispatcherChains, AnswerTheWholeChain) {
    AppSettings s = settings_with_notes();
    // arrange runs before write_settings, so any file it creates exists before the call reads
    // save_dir.
    GetParam().arrange(home.path, s);
    write_settings(s);
    fake::credential_store().unavailable = GetParam().store_refuses;
    ReportedLines reported;
    auto r = call(GetParam().command, GetParam().args(s));
    EXPECT_FALSE(r.answer.ok);
    EXPECT_EQ(r.answer.json, js(GetParam().rejection(s)));
    // take() returns all reported lines, so an empty expectation means nothing at all was printed.
    EXPECT_EQ(reported.take(), GetParam().stderr_text);
}

// Taken from file_io so the expected text uses the platform's own wording for a path that is not a
// folder.
const std::string NOT_A_FOLDER = file_io::not_a_folder().message();
const auto TEXT_CAPTURE = [](const AppSettings&) {
    return std::string(R"({"request":{"content":"x","tags":[],"source_type":"text"}})");
};
const auto NO_ARGS = [](const AppSettings&) { return std::string("{}"); };
// save_dir lies beneath a regular file, so its parent cannot be created as a folder.
const auto SAVE_DIR_BELOW_A_FILE = [](const std::filesystem::path& home, AppSettings& s) {
    write_file(home / "blocker", "file, not folder");
    s.save_dir = (home / "blocker" / "notes").string();
};
// save_dir is itself a regular file. It yields the same rejection as a path beneath one.
const auto SAVE_DIR_A_FILE = [](const std::filesystem::path& home, AppSettings& s) {
    write_file(home / "blocker", "file, not folder");
    s.save_dir = (home / "blocker").string();
};
const auto STORAGE_NOT_A_FOLDER = [](const AppSettings& s) {
    return "failed to create storage directory " + s.save_dir + ": " + NOT_A_FOLDER;
};
const std::string KEY_REFUSED = "cannot store the API key in the credential store: the secret service is not available";

const Chained chained[] = {
    {"save_dir_below_a_file", SAVE_DIR_BELOW_A_FILE, false, "save_text_record", TEXT_CAPTURE, STORAGE_NOT_A_FOLDER, ""},
    {"save_dir_a_file", SAVE_DIR_A_FILE, false, "save_text_record", TEXT_CAPTURE, STORAGE_NOT_A_FOLDER, ""},
    {"today_view_of_a_file", SAVE_DIR_A_FILE, false, "get_today_inbox", NO_ARGS,
     [](const AppSettings& s) {
         const auto note = std::filesystem::path(s.save_dir) / (local_date_today() + ".md");
         return "failed to read today note " + note.string() + ": " + NOT_A_FOLDER;
     },
     ""},
    {"key_store_refuses", [](const std::filesystem::path&, AppSettings& s) { s.ai.api_key = "sk-never-shown"; }, true,
     "save_settings", [](const AppSettings& s) { return R"({"settings":)" + settings_response_body(s) + "}"; },
     [](const AppSettings&) { return KEY_REFUSED; }, KEY_REFUSED + "\n"},
};

INSTANTIATE_TEST_SUITE_P(Cases, DispatcherChains, ::testing::ValuesIn(chained),
                         [](const ::testing::TestParamInfo<Chained>& i) { return std::string(i.param.name); });

TEST_F(Dispatcher, TodayInboxBeforeAndAfterACapture) {
    write_default_settings();
    auto before = call("get_today_inbox", "{}");
    ASSERT_TRUE(before.answer.ok) << before.answer.json;
    auto b = json::parse(before.answer.json);
    ASSERT_TRUE(b.ok());
    // Before any capture there is no note: file_path and summary are null and records is an empty
    // list.
    EXPECT_TRUE(b->find("file_path")->is_null());
    EXPECT_TRUE(b->find("records")->items.empty());
    EXPECT_TRUE(b->find("summary")->is_null());

    ASSERT_TRUE(
        call("save_text_record", R"({"request":{"content":"<b>not markup</b>","tags":[],"source_type":"text"}})")
            .answer.ok);
    auto after = call("get_today_inbox", "{}");
    auto a = json::parse(after.answer.json);
    ASSERT_TRUE(a.ok());
    EXPECT_EQ(a->find("file_path")->text, today_note().string());
    ASSERT_EQ(a->find("records")->items.size(), 1u);
    // The content comes back as written, angle brackets included, since JSON quoting leaves `<`
    // and `>` as they are.
    EXPECT_THAT(after.answer.json, HasSubstr("<b>not markup</b>"));
}

TEST_F(Dispatcher, TwoAsynchronousCommandsInARowBothAnswered) {
    write_default_settings();
    // Neither call passes a queue. Both must be answered within 20 s, and both records must land
    // in the same note.
    auto p1 = std::make_shared<std::promise<CommandAnswer>>();
    auto p2 = std::make_shared<std::promise<CommandAnswer>>();
    EXPECT_TRUE(dispatch_command({"save_text_record", R"({"request":{"content":"one","tags":[],"source_type":"text"}})",
                                  [p1](CommandAnswer a) { p1->set_value(a); }}));
    EXPECT_TRUE(dispatch_command({"save_text_record", R"({"request":{"content":"two","tags":[],"source_type":"code"}})",
                                  [p2](CommandAnswer a) { p2->set_value(a); }}));
    // The futures are taken after dispatch. The promises live on in the shared_ptrs, so an answer
    // set earlier is still received.
    auto f1 = p1->get_future();
    auto f2 = p2->get_future();
    ASSERT_EQ(f1.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    ASSERT_EQ(f2.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_TRUE(f1.get().ok);
    EXPECT_TRUE(f2.get().ok);
    const std::string note = read_file(today_note());
    EXPECT_THAT(note, HasSubstr("one"));
    EXPECT_THAT(note, HasSubstr("two"));
    // Only the second call has source_type code, so this tag comes from it.
    EXPECT_THAT(note, HasSubstr("代码"));
}

// The settings, inbox and image-file commands never hold the calling (UI) thread: with the
// credential store hanging and a large note, every dispatch returns at once and `greet` is answered
// meanwhile; once the store answers, each caller's answers come in the order of its calls.
TEST_F(Dispatcher, FileCommandsWaitForNothingAndAnswerInCallOrder) {
    write_default_settings();
    std::string note;
    // A 60000-line note, so the inbox read takes real work while the store is held.
    for (int i = 0; i < 60000; ++i) note += "- 09:15 #idea record " + std::to_string(i) + " with some words\n";
    write_file(today_note(), note);
    std::promise<void> release;
    // Every credential store call waits on this shared future until release is set.
    fake::credential_store().hold = release.get_future().share();

    std::mutex mutex;
    std::vector<std::pair<std::string, CommandAnswer>> answers;
    // The five calls share `queue`. The other page's inbox read runs on its own queue.
    auto queue = std::make_shared<SerialQueue>();
    auto other_page = std::make_shared<SerialQueue>();
    AppSettings changed = settings_with_notes();
    changed.tags = {"after-save"};
    const std::string image = (home.path / "in.png").string();
    write_file(image, image_bytes("png"));
    const std::pair<std::string, std::string> calls[] = {
        {"get_settings", "{}"},
        {"get_today_inbox", "{}"},
        {"save_settings", R"({"settings":)" + settings_response_body(changed) + "}"},
        {"save_image_record", R"({"request":{"source_file_path":)" + js(image) + R"(,"note":"","tags":[]}})"},
        {"get_settings", "{}"},
    };
    // Dispatching runs on another thread. A dispatch that blocked on the store then shows up as a
    // timeout below instead of hanging the test thread.
    auto dispatching = std::async(std::launch::async, [&] {
        // The init-statement numbers the calls #0 to #4 in dispatch order. The names later check
        // answer order.
        for (int i = 0; const auto& [command, args] : calls) {
            dispatch_command({command, args,
                              [&, name = command + "#" + std::to_string(i++)](CommandAnswer a) {
                                  std::lock_guard lock(mutex);
                                  answers.emplace_back(name, std::move(a));
                              },
                              queue});
        }
        dispatch_command({"get_today_inbox", "{}",
                          [&](CommandAnswer a) {
                              std::lock_guard lock(mutex);
                              answers.emplace_back("other page", std::move(a));
                          },
                          other_page});
    });
    // The store is held until after these checks: dispatching that waited for it would never end
    // here (the bound only keeps such a fault from hanging the run).
    const bool dispatched = dispatching.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    // greet is answered while the store is still held.
    auto greeting = call("greet", R"({"name":"Ada"})");
    {
        std::lock_guard lock(mutex);
        // Every queued command, even the other page's inbox read on its own queue, is still
        // waiting for the held store here.
        EXPECT_TRUE(answers.empty()) << "nothing answers before the store does";
    }
    release.set_value();
    dispatching.wait();

    EXPECT_TRUE(dispatched) << "dispatching waited for the credential store";
    EXPECT_TRUE(greeting.answered && greeting.answer.ok) << "greet waited for the credential store";
    // Polls every 10 ms, up to 2000 times (20 s), for all six answers.
    for (int i = 0; i < 2000; ++i) {
        {
            std::lock_guard lock(mutex);
            if (answers.size() == 6) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::lock_guard lock(mutex);
    std::vector<std::string> page_order;
    // The other page's answer may fall anywhere. Only this queue's order is checked.
    for (const auto& [name, answer] : answers)
        if (name != "other page") page_order.push_back(name);
    EXPECT_EQ(page_order, (std::vector<std::string>{"get_settings#0", "get_today_inbox#1", "save_settings#2",
                                                    "save_image_record#3", "get_settings#4"}));
    ASSERT_EQ(answers.size(), 6u);
    auto answer_of = [&](std::string_view name) {
        for (const auto& [n, a] : answers)
            if (n == name) return a;
        return CommandAnswer{false, "no answer"};
    };
    for (const char* name : {"get_settings#0", "get_today_inbox#1", "save_settings#2", "get_settings#4", "other page"})
        EXPECT_TRUE(answer_of(name).ok) << name << ": " << answer_of(name).json;
    EXPECT_THAT(answer_of("get_today_inbox#1").json, HasSubstr("record 59999"));
    EXPECT_THAT(answer_of("other page").json, HasSubstr("record 59999"));
    // Call order also orders effects: the first get_settings sees the old tags, and the one after
    // save_settings sees "after-save".
    EXPECT_THAT(answer_of("get_settings#0").json, Not(HasSubstr("after-save")));
    EXPECT_THAT(answer_of("get_settings#4").json, HasSubstr("after-save"));
}

// A page that is gone abandons its queue: the reads waiting there are rejected at once, unrun, and
// its saves still run, in order, after the job that was running.
TEST_F(Dispatcher, AnAbandonedQueueDropsItsReadsAndKeepsItsSaves) {
    write_default_settings();
    std::mutex mutex;
    std::condition_variable changed_answers;
    std::vector<std::pair<std::string, CommandAnswer>> answers;
    auto queue = std::make_shared<SerialQueue>();
    std::promise<void> release, running;
    // A gate job holds the queue's worker until release is set. The four calls that follow
    // therefore wait behind it.
    queue->post([&, gate = release.get_future().share()] {
        running.set_value();
        gate.wait();
    });
    // Waits until the gate job has started, so none of the calls can run before the abandon.
    ASSERT_EQ(running.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    AppSettings changed = settings_with_notes();
    changed.tags = {"saved-by-a-gone-page"};
    const std::string image = (home.path / "in.png").string();
    write_file(image, image_bytes("png"));
    const std::pair<std::string, std::string> calls[] = {
        {"get_today_inbox", "{}"},
        {"save_settings", R"({"settings":)" + settings_response_body(changed) + "}"},
        {"get_settings", "{}"},
        {"save_image_record", R"({"request":{"source_file_path":)" + js(image) + R"(,"note":"","tags":[]}})"},
    };
    for (int i = 0; const auto& [command, args] : calls) {
        dispatch_command({command, args,
                          [&, name = command + "#" + std::to_string(i++)](CommandAnswer a) {
                              std::lock_guard lock(mutex);
                              answers.emplace_back(name, std::move(a));
                              changed_answers.notify_all();
                          },
                          queue});
    }
    // abandon() rejects the waiting reads before it returns. Their two answers are already
    // recorded in the block below, while the saves are still waiting.
    queue->abandon();
    {
        std::lock_guard lock(mutex);
        ASSERT_EQ(answers.size(), 2u);
        EXPECT_EQ(answers[0].first, "get_today_inbox#0");
        EXPECT_EQ(answers[0].second.json, js("command get_today_inbox ended without an answer"));
        EXPECT_EQ(answers[1].first, "get_settings#2");
        EXPECT_EQ(answers[1].second.json, js("command get_settings ended without an answer"));
    }
    // Releasing the gate lets the two saves run in their call order.
    release.set_value();
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed_answers.wait_for(lock, std::chrono::seconds(20), [&] { return answers.size() == 4; }));
    EXPECT_EQ(answers[2].first, "save_settings#1");
    EXPECT_EQ(answers[3].first, "save_image_record#3");
    for (size_t i = 2; i < 4; ++i)
        EXPECT_TRUE(answers[i].second.ok) << answers[i].first << ": " << answers[i].second.json;
    EXPECT_THAT(read_file(settings_file()), HasSubstr("saved-by-a-gone-page"));
    // The image save adds a link under attachments/ to today's note.
    EXPECT_THAT(read_file(today_note()), HasSubstr("attachments/"));
}

// Calls that reach a queue already abandoned (a page's messages handled after its document went):
// the reads are dropped unrun, the saves still run.
TEST_F(Dispatcher, CallsOfACallerAlreadyGoneRunOnlyTheirSaves) {
    write_default_settings();
    write_file(today_note(), "- 09:15 #idea one record\n");
    const std::string image = (home.path / "in.png").string();
    write_file(image, image_bytes("png"));
    auto gone = std::make_shared<SerialQueue>();
    // The queue is abandoned before any call reaches it.
    gone->abandon();
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::pair<std::string, CommandAnswer>> answers;
    const std::pair<std::string, std::string> calls[] = {
        {"get_today_inbox", "{}"},
        {"save_image_record", R"({"request":{"source_file_path":)" + js(image) + R"(,"note":"","tags":[]}})"},
        {"get_settings", "{}"},
    };
    for (const auto& [command, args] : calls) {
        dispatch_command({command, args,
                          [&, command](CommandAnswer a) {
                              std::lock_guard lock(mutex);
                              answers.emplace_back(command, std::move(a));
                              changed.notify_all();
                          },
                          gone});
    }
    std::unique_lock lock(mutex);
    // Answers still come in call order. The get_settings rejection comes after the image save has
    // answered, even though the reads are never run.
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(20), [&] { return answers.size() == 3; }));
    EXPECT_EQ(answers[0].first, "get_today_inbox");
    EXPECT_EQ(answers[0].second.json, js("command get_today_inbox ended without an answer"));
    EXPECT_EQ(answers[1].first, "save_image_record");
    EXPECT_TRUE(answers[1].second.ok) << answers[1].second.json;
    EXPECT_EQ(answers[2].second.json, js("command get_settings ended without an answer"));
    EXPECT_THAT(read_file(today_note()), HasSubstr("attachments/"));
}

// Polls `done` (the heap meter cannot tell when it changes); false after 60 s.
bool until(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A page reloaded 16 times while each of its documents reads a long note for the today view: every
// document gets the next queue, the read of the document that went gives up at its next record and
// the new one's read waits for it, so the window never holds more than one read's memory at once.
// The last document gets its whole answer.
TEST_F(Dispatcher, SixteenReloadsDuringInboxReadsHoldOneReadAtATime) {
    write_default_settings();
    std::string note;
    const std::string words(900, 'w');
    // The note is at least 12 MiB (12u << 20 = 12582912 bytes), in lines of about 930 bytes, so
    // one read holds a measurable amount of heap.
    for (int i = 0; note.size() < (12u << 20); ++i)
        note += "- 09:15 #idea record " + std::to_string(i) + " " + words + "\n";
    write_file(today_note(), note);

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<CommandAnswer> answers;
    auto read_on = [&](std::shared_ptr<SerialQueue> queue) {
        dispatch_command({"get_today_inbox", "{}",
                          [&](CommandAnswer a) {
                              std::lock_guard lock(mutex);
                              answers.push_back(std::move(a));
                              changed.notify_all();
                          },
                          std::move(queue)});
    };
    auto answered = [&](size_t n) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(120), [&] { return answers.size() >= n; });
    };
    // One read alone, to measure against.
    const size_t before_one = heap_meter::live();
    heap_meter::reset_peak();
    read_on(std::make_shared<SerialQueue>());
    ASSERT_TRUE(answered(1));
    const size_t one_read = heap_meter::peak() - before_one;
    ASSERT_TRUE(answers[0].ok) << answers[0].json.substr(0, 200);
    answers.clear();

    const size_t before = heap_meter::live();
    heap_meter::reset_peak();
    auto queue = std::make_shared<SerialQueue>();
    constexpr int RELOADS = 16;
    for (int reload = 0; reload < RELOADS; ++reload) {
        read_on(queue);
        // The window holds a read's note: a read is running.
        ASSERT_TRUE(until([&] { return heap_meter::live() >= before + note.size(); })) << "reload " << reload;
        // The successor is taken before the queue is abandoned. Reads posted there wait for the
        // read still running on the old queue.
        auto next = queue->next();
        queue->abandon();
        queue = std::move(next);
    }
    read_on(queue);
    ASSERT_TRUE(answered(RELOADS + 1));
    // The peak covers all sixteen abandoned reads and the final one.
    const size_t at_once = heap_meter::peak() - before;
    // RecordProperty puts both sizes into gtest's XML output.
    RecordProperty("one_read_bytes", std::to_string(one_read));
    RecordProperty("sixteen_reloads_peak_bytes", std::to_string(at_once));
    // For example, if one read peaked at 40 MB, the whole reload sequence must stay below 60 MB.
    EXPECT_LT(at_once, one_read * 3 / 2) << "one read holds " << one_read
                                         << " bytes at most; 16 reloads during reads held " << at_once << " at once";
    std::lock_guard lock(mutex);
    const CommandAnswer& last = answers.back();
    ASSERT_TRUE(last.ok) << last.json.substr(0, 200);
    // The last read is answered in full: its records start from record 0.
    EXPECT_THAT(last.json, HasSubstr("record 0 "));
    // Every answer but the last belongs to an abandoned document and must not be ok.
    for (size_t i = 0; i + 1 < answers.size(); ++i)
        EXPECT_FALSE(answers[i].ok) << "the read of a gone document answered";
}

// A command whose job cannot be started is still answered, at once, and once.
TEST(DispatcherDeathTest, CommandsWithoutRoomForAThreadAreAnsweredAtOnce) {
    // The test runs only where the address space can be capped and a death test can fork.
    FENNICK_SKIP_ON_WINDOWS("no address-space limit to leave no room for a thread, no fork for a death test");
#ifndef _WIN32
    if (!ADDRESS_SPACE_CAN_BE_CAPPED) GTEST_SKIP() << "sanitizer build";
    // The threadsafe style runs the death test in a fresh run of the test binary instead of
    // forking the current multithreaded process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            leave_no_room_for_threads();
            bool all = true;
            for (const char* command : {"save_text_record", "organize_today_note", "get_settings"}) {
                // The expected texts show these calls are answered because their job failed to
                // start, not by argument checks: `{"request":{}}` would otherwise be rejected for
                // its missing fields.
                const Answered a = call(command, R"({"request":{}})");
                // Each answer goes to stderr, where the matcher checks every text in order.
                std::fprintf(stderr, "%s %s\n", command, a.answer.json.c_str());
                all = all && a.handled && a.answered && !a.answer.ok;
            }
            std::_Exit(all ? 0 : 1);
        },
        ::testing::ExitedWithCode(0),
        "save_text_record \"command save_text_record ended without an answer\"\n.*"
        "organize_today_note \"command organize_today_note ended without an answer\"\n.*"
        "get_settings \"command get_settings ended without an answer\"\n");
#endif
}

}  // namespace
}  // namespace fennick::testing
