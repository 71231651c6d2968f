/*
 * Tests loading and saving the settings file. It covers where the file lives and what a load
 * returns for missing, migrated and malformed files. It also covers how the API key moves between
 * the file and the credential store, and that a failed save leaves the old file and no temporary
 * file. The fixture resets the fake store and points the fake known folders into a temporary
 * directory, so `path` is where `settings_path()` resolves. A failed load leaves the file's bytes
 * unchanged, and each successful load case is saved and loaded again to show that its migrations
 * stay stable.
 */
#include "settings/settings_file.hpp"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
#endif

#include <csignal>
#include <functional>
#include <vector>

#include "fakes/fake_credential_store.hpp"
#include "fakes/fake_known_folders.hpp"
#include "settings/defaults.hpp"
#include "settings/settings_json.hpp"
#include "test_support.hpp"

namespace fennick {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::ReportedLines;
using testing::TempDir;
using testing::write_file;

class SettingsFile : public ::testing::Test {
protected:
    // The fakes keep their state from test to test, so they are reset before each one.
    void SetUp() override {
        fake::reset_credential_store();
        fake::known_folders() = {};
        fake::known_folders().documents = dir.path / "docs";
        fake::known_folders().roaming = dir.path / "config";
    }
    TempDir dir;
    // The settings file sits under the roaming folder, in "Fennick/settings.json", as the first
    // test confirms.
    fs::path path = dir.path / "config" / "Fennick" / "settings.json";
};

const std::string HOTKEYS = R"("hotkeys":{"show_capture":"Ctrl+Alt+J","quick_append_clipboard":"Ctrl+Alt+V"})";
const std::string AI = R"("ai":{"enabled":true,"model":"m","active_prompt_id":"p","prompts":[]})";

// Builds the smallest file the loader accepts and puts `extra` just before the closing brace, so
// `extra` must start with a comma.
std::string file_with(const std::string& extra) {
    return R"({"save_dir":"/n",)" + HOTKEYS + R"(,"tags":[],)" + AI + extra + "}";
}

std::string processors_with(const std::string& id, const std::string& prompt) {
    // `json::quote` escapes the prompt, so any text stays a valid JSON string.
    return R"(,"processors":{"items":[{"id":")" + id + R"(","enabled":true,"prompt":)" + json::quote(prompt) + "}]}";
}

const std::string rules(TABLE_FORMAT_RULES);

TEST_F(SettingsFile, PathFollowsTheRoamingFolder) {
    auto p = settings_path();
    ASSERT_TRUE(p);
    EXPECT_EQ(*p, path);
    // Without a roaming folder there is no fallback: the path itself is an error.
    fake::known_folders().roaming.reset();
    auto none = settings_path();
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().full(), "cannot resolve config directory");
}

TEST_F(SettingsFile, NoFileGivesDefaultsAndCreatesNothing) {
    auto s = load_settings(path);
    ASSERT_TRUE(s) << s.error().full();
    EXPECT_EQ(*s, default_app_settings());
    EXPECT_EQ(s->save_dir, (dir.path / "docs" / "Fennick").string());
    // A missing file creates no config folder, and since the default key is absent, the credential
    // store is never read.
    EXPECT_FALSE(fs::exists(path.parent_path()));
    EXPECT_EQ(fake::credential_store().reads, 0);
}

// Each file is loaded; `check` looks at the record (migrations) or `error` at the failure.
TEST_F(SettingsFile, LoadTable) {
    struct Case {
        const char* name;
        std::string file;
        std::function<void(const AppSettings&)> check;
        // An empty `error` with a set `check` means the load must succeed.
        std::string error = {};  // outermost text, with the path after it
        std::string cause = {};
        // False only for the empty-key case: a save treats a blank key as none, so the reloaded
        // record would have no key.
        bool same_after_save = true;
    };
    const std::string action_new = "目标、下一步行动、依赖、风险";
    const Case cases[] = {
        {"absent optional parts", file_with(""),
         [](const AppSettings& s) {
             EXPECT_EQ(s.processors, default_processor_settings());
             EXPECT_EQ(s.daily_summary, default_daily_summary_settings());
             EXPECT_FALSE(s.ai.api_key.has_value());
         }},
        {"old show hotkey",
         R"({"save_dir":"/n","hotkeys":{"show_capture":" Ctrl+Alt+Space\t","quick_append_clipboard":"Ctrl+Alt+Space"},"tags":[],)" +
             AI + "}",
         [](const AppSettings& s) {
             // The old show hotkey counts as a match even with spaces and a tab around it, and is
             // replaced by the new default. The append hotkey with the same text is kept.
             EXPECT_EQ(s.hotkeys.show_capture, "Ctrl+Alt+J");
             EXPECT_EQ(s.hotkeys.quick_append_clipboard, "Ctrl+Alt+Space");
         }},
        {"empty processor list",
         file_with(
             R"(,"processors":{"default_manual_processor_id":"x","default_quick_append_processor_id":"y","items":[]})"),
         [](const AppSettings& s) { EXPECT_EQ(s.processors, default_processor_settings()); }},
        {"blank default ids",
         file_with(
             R"(,"processors":{"default_manual_processor_id":" \u3000","default_quick_append_processor_id":"","items":[{"id":"k"}]})"),
         [](const AppSettings& s) {
             // Blank ids, including one made of a space and an ideographic space, fall back to
             // "auto", and the single item is kept.
             EXPECT_EQ(s.processors.default_manual_processor_id, "auto");
             EXPECT_EQ(s.processors.default_quick_append_processor_id, "auto");
             EXPECT_EQ(s.processors.items.size(), 1u);
         }},
        {"blank run_after", file_with(R"(,"daily_summary":{"enabled":false,"run_after":"  "})"),
         [](const AppSettings& s) {
             // A blank `run_after` goes back to "00:10", while `enabled` keeps the file's false.
             EXPECT_EQ(s.daily_summary, (DailySummarySettings{false, "00:10"}));
         }},
        {"odd run_after stays", file_with(R"(,"daily_summary":{"enabled":true,"run_after":"25:99"})"),
         [](const AppSettings& s) { EXPECT_EQ(s.daily_summary.run_after, "25:99"); }},
        {"new columns, then the table paragraph, on the action breakdown",
         file_with(processors_with(
             "action_breakdown",
             "A目标、下一步行动、依赖、风险、复盘时间B目标、下一步行动、依赖、风险，复盘时间C目标、下一步行动、依赖、风险、复盘D")),
         [&](const AppSettings& s) {
             // Each of the three older spellings of the column list is rewritten to the newer one,
             // and the table paragraph is then appended once at the end.
             EXPECT_EQ(s.processors.items[0].prompt,
                       "A" + action_new + "B" + action_new + "C" + action_new + "D" + rules);
         }},
        {"new columns only for the action breakdown",
         file_with(processors_with("mine", "目标、下一步行动、依赖、风险、复盘时间")),
         [](const AppSettings& s) {
             // Only the `action_breakdown` id gets the column rewrite, and a processor with its
             // own id gets no table paragraph.
             EXPECT_EQ(s.processors.items[0].prompt, "目标、下一步行动、依赖、风险、复盘时间");
         }},
        {"table paragraph on a blank long-content body",
         R"({"save_dir":"/n",)" + HOTKEYS +
             R"(,"tags":[],"ai":{"enabled":true,"model":"m","active_prompt_id":"p","prompts":[{"id":"long-content-default","name":"n","body":""},{"id":"long-content-default","name":"n","body":"x表格格式要求"},{"id":"other","name":"n","body":"y"}]}})",
         [&](const AppSettings& s) {
             // Only a blank body of the long-content template gets the rules. A body that already
             // holds the heading, or a template with another id, is left alone, and duplicate ids
             // are each handled on their own.
             EXPECT_EQ(s.ai.prompts[0].body, rules);
             EXPECT_EQ(s.ai.prompts[1].body, "x表格格式要求");
             EXPECT_EQ(s.ai.prompts[2].body, "y");
         }},
        {"built-in prompt without the table paragraph", file_with(processors_with("thought_card", "T")),
         [&](const AppSettings& s) { EXPECT_EQ(s.processors.items[0].prompt, "T" + rules); }},
        {"blank built-in prompt stays", file_with(processors_with("method_summary", " \n")),
         [](const AppSettings& s) { EXPECT_EQ(s.processors.items[0].prompt, " \n"); }},
        {"built-in prompt with the paragraph already",
         file_with(processors_with("research_question", "表格格式要求 T")),
         [](const AppSettings& s) { EXPECT_EQ(s.processors.items[0].prompt, "表格格式要求 T"); }},
        {"no table paragraph for own processors", file_with(processors_with("custom", "T")),
         [](const AppSettings& s) { EXPECT_EQ(s.processors.items[0].prompt, "T"); }},
        {"key in the file wins, even empty",
         file_with("").replace(file_with("").find("\"model\""), 0, R"("api_key":"",)"),
         [](const AppSettings& s) { EXPECT_EQ(s.ai.api_key, std::optional<std::string>("")); }, "", "", false},
        {"byte-order mark", "\xEF\xBB\xBF" + file_with(""), nullptr, "cannot parse ",
         "expected value at line 1 column 1"},
        {"invalid UTF-8", file_with(",\"x\":\"\xC3\x28\""), nullptr, "cannot read ",
         "stream did not contain valid UTF-8"},
        {"repeated key", file_with(R"(,"save_dir":"/m")"), nullptr, "cannot parse ", "duplicate field `save_dir`"},
        {"wrong type", file_with(R"(,"daily_summary":{"enabled":1,"run_after":"x"})"), nullptr, "cannot parse ",
         "invalid type: integer `1`, expected a boolean"},
        {"trailing text", file_with("") + "\n}", nullptr, "cannot parse ", "trailing characters at line 2 column 1"},
        {"empty file", "", nullptr, "cannot parse ", "EOF while parsing a value at line 1 column 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case overwrites the same file, so no earlier case's contents carry over.
        write_file(path, c.file);
        auto s = load_settings(path);
        if (c.check) {
            ASSERT_TRUE(s) << s.error().full();
            c.check(*s);
            // A saved migrated file loads the same; nothing is added twice.
            ASSERT_TRUE(save_settings_file(path, *s));
            if (!c.same_after_save) continue;
            auto again = load_settings(path);
            ASSERT_TRUE(again);
            EXPECT_EQ(*again, *s);
        } else {
            ASSERT_FALSE(s);
            // `message()` is the outer text with the path; `chain[1]` holds the parser's or
            // reader's own cause.
            EXPECT_EQ(s.error().message(), c.error + path.string());
            ASSERT_EQ(s.error().chain.size(), 2u);
            EXPECT_NE(s.error().chain[1].find(c.cause), std::string::npos) << s.error().chain[1];
            EXPECT_EQ(read_file(path), c.file);  // nothing changed
        }
    }
}

TEST_F(SettingsFile, OversizedFileIsRefused) {
    // The filler alone is `MAX_SETTINGS_BYTES` long, so the file is over the limit; it is refused
    // as a parse failure, not a read failure.
    write_file(path, file_with(R"(,"x":")" + std::string(MAX_SETTINGS_BYTES, 'x') + "\""));
    auto s = load_settings(path);
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().message(), "cannot parse " + path.string());
}

TEST_F(SettingsFile, FolderInPlaceOfTheFileCannotBeRead) {
    // A folder at the file's path makes the read fail before any parsing.
    fs::create_directories(path);
    auto s = load_settings(path);
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().message(), "cannot read " + path.string());
}

TEST_F(SettingsFile, PipeInPlaceOfTheFileDoesNotHang) {
    FENNICK_SKIP_ON_WINDOWS("named pipes by path (mkfifo) are POSIX only");
#ifndef _WIN32
    fs::create_directories(path.parent_path());
    // Opening and reading a FIFO would block until a writer appeared; the error shows the loader
    // rejects it as not a regular file.
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    auto s = load_settings(path);
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().full(), "cannot read " + path.string() + ": not a regular file");
#endif
}

TEST_F(SettingsFile, KeyComesFromTheStoreWhenTheFileHasNone) {
    // The store is consulted only because this file has no `api_key`.
    fake::credential_store().stored = "sk-stored";
    write_file(path, file_with(""));
    auto s = load_settings(path);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->ai.api_key, std::optional<std::string>("sk-stored"));

    // Inserts `api_key` just before `"model"`, inside the `ai` object.
    write_file(path, file_with("").replace(file_with("").find("\"model\""), 0, R"("api_key":"sk-file",)"));
    // With the count reset, zero reads afterwards shows that a key in the file means the store is
    // not touched.
    fake::credential_store().reads = 0;
    auto f = load_settings(path);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->ai.api_key, std::optional<std::string>("sk-file"));
    EXPECT_EQ(fake::credential_store().reads, 0);
}

TEST_F(SettingsFile, UnreadableStoreIsOneLineOnStandardError) {
    // A stored secret exists but the store is unavailable: the load still succeeds with no key,
    // reports exactly one line, and never shows the secret.
    fake::credential_store().stored = "sk-hidden";
    fake::credential_store().unavailable = true;
    write_file(path, file_with(""));
    ReportedLines reported;
    auto s = load_settings(path);
    const std::string err = reported.take();
    ASSERT_TRUE(s) << s.error().full();
    EXPECT_FALSE(s->ai.api_key.has_value());
    EXPECT_EQ(err, "cannot read the API key from the credential store: the secret service is not available\n");
    EXPECT_EQ(err.find("sk-hidden"), std::string::npos);
}

AppSettings sample(std::optional<std::string> key) {
    AppSettings s = default_app_settings();
    s.save_dir = "/notes";
    s.tags = {"思想"};
    s.ai.api_key = std::move(key);
    // Fields in the same order as in `SAMPLE_FILE`: id, name, no description, body.
    s.ai.prompts = {PromptTemplate{"p", "P", std::nullopt, "a\nb"}};
    // Manual default id, quick-append default id, and an empty item list, as shown in
    // `SAMPLE_FILE`.
    s.processors = {"auto", "none", {}};
    return s;
}

// The exact bytes: two-space indents, `null` for absent optionals, `api_key` always `null` even
// when a key was given, and no trailing newline.
const char* const SAMPLE_FILE = R"({
  "save_dir": "/notes",
  "hotkeys": {
    "show_capture": "Ctrl+Alt+J",
    "quick_append_clipboard": "Ctrl+Alt+V"
  },
  "tags": [
    "思想"
  ],
  "ai": {
    "enabled": true,
    "api_key": null,
    "model": "deepseek-v4-flash",
    "active_prompt_id": "long-content-default",
    "prompts": [
      {
        "id": "p",
        "name": "P",
        "description": null,
        "body": "a\nb"
      }
    ]
  },
  "processors": {
    "default_manual_processor_id": "auto",
    "default_quick_append_processor_id": "none",
    "items": []
  },
  "daily_summary": {
    "enabled": true,
    "run_after": "00:10"
  }
})";

TEST_F(SettingsFile, SaveWritesExactBytesAndMovesTheKeyToTheStore) {
    // The trailing space checks that the key is stored byte for byte.
    auto r = save_settings_file(path, sample("sk-secret "));
    ASSERT_TRUE(r) << r.error().full();
    EXPECT_EQ(read_file(path), SAMPLE_FILE);
    EXPECT_EQ(fake::credential_store().stored, std::optional<std::string>("sk-secret "));  // not trimmed
    // Only the settings file is left in the folder, so no temporary file remains.
    EXPECT_EQ(std::distance(fs::directory_iterator(path.parent_path()), fs::directory_iterator()), 1);
}

TEST_F(SettingsFile, SaveWithoutKeyRemovesTheStoredOne) {
    // An absent key and a whitespace-only key both clear the store and write the same file.
    for (const std::optional<std::string>& key : {std::optional<std::string>{}, std::optional<std::string>(" \t")}) {
        fake::credential_store().stored = "sk-old";
        ASSERT_TRUE(save_settings_file(path, sample(key)));
        EXPECT_FALSE(fake::credential_store().stored.has_value());
        EXPECT_EQ(read_file(path), SAMPLE_FILE);
        auto back = load_settings(path);
        ASSERT_TRUE(back);
        EXPECT_FALSE(back->ai.api_key.has_value());
    }
}

TEST_F(SettingsFile, RoundTripWithTheKeyInTheStore) {
    AppSettings s = default_app_settings();
    s.ai.api_key = "sk-round";
    s.hotkeys.show_capture = "Ctrl+Shift+K";
    ASSERT_TRUE(save_settings_file(path, s));
    EXPECT_EQ(read_file(path).find("sk-round"), std::string::npos);
    auto back = load_settings(path);
    ASSERT_TRUE(back) << back.error().full();
    EXPECT_EQ(*back, s);
}

TEST_F(SettingsFile, StoreFailureLeavesTheFileAndHidesTheKey) {
    // "old" is not valid settings; it only marks whether the file was touched.
    write_file(path, "old");
    fake::credential_store().unavailable = true;
    // Covers both store operations: storing a key and removing one.
    for (const std::optional<std::string>& key :
         {std::optional<std::string>("sk-never-shown"), std::optional<std::string>{}}) {
        ReportedLines reported;
        auto r = save_settings_file(path, sample(key));
        ASSERT_FALSE(r);
        const std::string why = std::string(key ? "cannot store the API key in the credential store"
                                                : "cannot remove the API key from the credential store") +
                                ": the secret service is not available";
        // `message()` is the text before the first ": ", and `full()` appends the store's cause.
        EXPECT_EQ(r.error().message(), why.substr(0, why.find(": ")));
        EXPECT_EQ(r.error().full(), why);  // the store's own cause goes with it
        EXPECT_EQ(reported.take(), why + "\n");
        EXPECT_EQ(r.error().full().find("sk-never-shown"), std::string::npos);
        // A failed store step leaves the file unwritten.
        EXPECT_EQ(read_file(path), "old");
    }
}

TEST_F(SettingsFile, SaveCreatesMissingFoldersAndReportsABlockedOne) {
    ASSERT_TRUE(save_settings_file(path, sample(std::nullopt)));
    EXPECT_TRUE(fs::exists(path));

    const fs::path blocked = dir.path / "file" / "Fennick" / "settings.json";
    // A regular file where a folder must go makes folder creation fail.
    write_file(dir.path / "file", "not a folder");
    auto r = save_settings_file(blocked, sample(std::nullopt));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "cannot create " + blocked.parent_path().string());
}

// What a folder holds besides `keep`: a temporary file left by a save shows up here.
std::vector<std::string> others_in(const fs::path& folder, const std::string& keep) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) {
        if (e.path().filename() != keep) out.push_back(e.path().filename().string());
    }
    return out;
}

TEST_F(SettingsFile, FailedSavesLeaveTheOldFileAndNoTemporaryFile) {
    FENNICK_SKIP_ON_WINDOWS("the file-size limit (RLIMIT_FSIZE) is POSIX only");
#ifndef _WIN32
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> arrange;
        std::function<void()> undo;
        std::string cause;
    };
    rlimit saved{};
    // The real limit is saved so `undo` can restore it.
    getrlimit(RLIMIT_FSIZE, &saved);
    const Case cases[] = {
        {"write fails half way (file size limit)",
         [&](const fs::path&) {
             // Ignoring SIGXFSZ makes going over the size limit a write error ("File too large")
             // instead of ending the process.
             std::signal(SIGXFSZ, SIG_IGN);
             rlimit small = saved;
             // 100 bytes is less than the sample file, so the write fails part way through.
             small.rlim_cur = 100;
             setrlimit(RLIMIT_FSIZE, &small);
         },
         [&] { setrlimit(RLIMIT_FSIZE, &saved); }, "File too large"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir here;
        const fs::path p = here.path / "settings.json";
        write_file(p, "old content");
        c.arrange(p);
        auto r = save_settings_file(p, sample("sk-x"));
        // The limit is restored before any assertion, so a failing `ASSERT` cannot leave later
        // tests capped.
        c.undo();
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message(), "cannot write " + p.string());
        EXPECT_NE(r.error().full().find(c.cause), std::string::npos) << r.error().full();
        EXPECT_EQ(r.error().full().find("sk-x"), std::string::npos);
        EXPECT_EQ(read_file(p), "old content");
        // The half-written temporary file was removed.
        EXPECT_TRUE(others_in(here.path, "settings.json").empty());
    }
#endif
}

TEST_F(SettingsFile, FailedRenameRemovesTheTemporaryFile) {
    // A non-empty folder at the target path makes the final rename fail after the temporary file
    // has been written.
    fs::create_directories(path / "occupied");  // a folder where the file should go
    auto r = save_settings_file(path, sample(std::nullopt));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "cannot write " + path.string());
    EXPECT_TRUE(others_in(path.parent_path(), "settings.json").empty());
    EXPECT_TRUE(fs::exists(path / "occupied"));
}

TEST_F(SettingsFile, StaleTemporaryFileIsReplaced) {
    // A leftover with a temporary-file style name; after the save, nothing but the settings file
    // remains.
    write_file(path.parent_path() / ".settings.json.tmp-Ab12Cd", "left by a crash");
    ASSERT_TRUE(save_settings_file(path, sample(std::nullopt)));
    EXPECT_EQ(read_file(path), SAMPLE_FILE);
    EXPECT_TRUE(others_in(path.parent_path(), "settings.json").empty());
}

TEST_F(SettingsFile, SaveKeepsTheModeAndWritesThroughALink) {
    FENNICK_SKIP_ON_WINDOWS("POSIX permission bits");
#ifndef _WIN32
    write_file(path, "old");
    // A replaced file must keep the mode of the file it replaces.
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    ASSERT_TRUE(save_settings_file(path, sample(std::nullopt)));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    const fs::path target = dir.path / "dotfiles" / "fennick.json";
    write_file(target, "old");
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    fs::remove(path);
    // The settings path becomes a link. The save must write the link's target, keep the link, keep
    // the target's mode, and leave no temporary file beside the target.
    fs::create_symlink(target, path);
    ASSERT_TRUE(save_settings_file(path, sample(std::nullopt)));
    EXPECT_TRUE(fs::is_symlink(path));
    EXPECT_EQ(read_file(target), SAMPLE_FILE);
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_TRUE(others_in(target.parent_path(), "fennick.json").empty());
#endif
}

}  // namespace
}  // namespace fennick
