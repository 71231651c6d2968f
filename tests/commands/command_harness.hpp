#pragma once
// A temporary home with settings, notes and a fake desktop, and calls through the dispatcher
// exactly as the pages make them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "ai/chat_options.hpp"
#include "commands/command_args.hpp"
#include "commands/dispatcher.hpp"
#include "common/json.hpp"
#include "fakes/fake_clipboard.hpp"
#include "fakes/fake_credential_store.hpp"
#include "fakes/fake_known_folders.hpp"
#include "fakes/fake_notifications.hpp"
#include "fakes/fake_windows.hpp"
#include "notifications/notify.hpp"
#include "settings/defaults.hpp"
#include "settings/settings_file.hpp"
#include "test_support.hpp"
#include "today_inbox/today_inbox.hpp"

namespace fennick::testing {

struct Answered {
    bool handled = false;
    bool answered = false;
    CommandAnswer answer{false, ""};
};

// Calls the dispatcher and waits for the answer; a second answer fails the test. The bound only
// keeps a command that never answers from hanging the run (sanitizer builds on a loaded machine
// take tens of seconds for the largest requests).
inline Answered call(const std::string& command, const std::string& args_json) {
    auto promise = std::make_shared<std::promise<CommandAnswer>>();
    auto future = promise->get_future();
    Answered out;
    out.handled = dispatch_command(Invocation{command, args_json, [promise](CommandAnswer a) {
                                                  try {
                                                      promise->set_value(std::move(a));
                                                  } catch (const std::future_error&) {
                                                      ADD_FAILURE() << "answered twice";
                                                  }
                                              }});
    if (!out.handled) return out;
    if (future.wait_for(std::chrono::seconds(120)) != std::future_status::ready) return out;
    out.answered = true;
    out.answer = future.get();
    return out;
}

// The JSON string of a rejection text.
inline std::string js(std::string_view text) { return json::quote(text); }

// The JSON string of a rejection that names `outer` and then its cause, in the system's own words.
inline ::testing::Matcher<std::string> rejection_with_cause(std::string_view outer) {
    std::string open = js(std::string(outer) + ": ");
    open.pop_back();  // the closing quote: the cause comes before it
    return ::testing::AllOf(::testing::StartsWith(open), ::testing::SizeIs(::testing::Gt(open.size() + 1)));
}

class Home : public ::testing::Test {
protected:
    TempDir home;
    std::filesystem::path config() const { return home.path / "config"; }
    std::filesystem::path notes() const { return home.path / "notes"; }
    std::filesystem::path settings_file() const { return config() / "Fennick" / "settings.json"; }
    std::filesystem::path today_note() const { return notes() / (local_date_today() + ".md"); }

    void SetUp() override {
        fake::known_folders() = fake::KnownFolders{};
        fake::known_folders().roaming = config();
        fake::known_folders().documents = home.path / "documents";
        fake::reset_credential_store();
        fake::reset_clipboard();
        fake::reset_notifications();
        fake::reset_windows();
        notification_timeout_ms = 5000;
        fennick::testing::unset_env("DEEPSEEK_API_KEY");
        // No AI task or summary of a test reaches the service: unless a test aims them at its
        // own local server, they meet a port that refuses at once.
        ChatOptions refused;
        refused.endpoint = "http://127.0.0.1:9/chat/completions";
        refused.connect_timeout = std::chrono::seconds(2);
        refused.total_timeout = std::chrono::seconds(5);
        set_chat_options(refused);
    }
    void TearDown() override {
        fake::reset_notifications();
        set_chat_options({});
    }

    AppSettings settings_with_notes() const {
        AppSettings s = default_app_settings();
        s.save_dir = notes().string();
        return s;
    }
    void write_settings(const AppSettings& s) const { ASSERT_TRUE(save_settings_file(settings_file(), s).ok()); }
    void write_default_settings() const { write_settings(settings_with_notes()); }

    // Files below `dir`, relative, sorted.
    static std::vector<std::string> files_below(const std::filesystem::path& dir) {
        std::vector<std::string> out;
        std::error_code ec;
        if (!std::filesystem::exists(dir, ec)) return out;
        for (auto& e : std::filesystem::recursive_directory_iterator(dir)) {
            if (e.is_regular_file()) out.push_back(std::filesystem::relative(e.path(), dir).generic_string());
        }
        std::sort(out.begin(), out.end());
        return out;
    }
};

}  // namespace fennick::testing
