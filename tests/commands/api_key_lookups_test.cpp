// The credential store is asked for the API key only by operations that need it, and at most
// once each.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "chat_test_server/chat_test_server.hpp"
#include "commands/command_harness.hpp"

namespace fennick::testing {
namespace {

struct Lookup {
    const char* name;
    const char* command;
    std::string args;
    std::function<void(AppSettings&)> tweak;  // the settings before the call
    int reads;                                // store reads the call makes
};
void PrintTo(const Lookup& c, std::ostream* os) { *os << c.name; }

const std::string text_of(const std::string& content, const char* processor) {
    return R"({"request":{"content":")" + content + R"(","tags":[],"source_type":"text","processor_id":")" + processor +
           R"("}})";
}

class ApiKeyLookups : public Home, public ::testing::WithParamInterface<Lookup> {};

TEST_P(ApiKeyLookups, AskTheStoreOnlyWhenTheKeyIsNeeded) {
    AppSettings s = settings_with_notes();
    GetParam().tweak(s);
    write_settings(s);  // a key in the settings goes to the store; the file holds none
    write_file(today_note(), "- 09:00 an earlier record\n");
    write_file(home.path / "drop" / "a.png", "png");
    // A job's AI task runs on after the answer: it goes to a local service that refuses, and the
    // test ends once it has reported.
    ChatTestServer service;
    service.answer(500, "{}");
    ChatOptions local;
    local.endpoint = service.url();
    set_chat_options(local);
    fake::credential_store().reads = 0;
    ReportedLines reported;
    auto r = call(GetParam().command, GetParam().args);
    ASSERT_TRUE(r.answered);
    if (r.answer.json.find("\"ai_started\":true") != std::string::npos) {
        EXPECT_TRUE(reported.wait_for("failed to process record with AI: ")) << reported.text();
        EXPECT_EQ(service.requests().size(), 1u);
    }
    EXPECT_EQ(fake::credential_store().reads, GetParam().reads) << r.answer.json;
}

void keep(AppSettings&) {}
void stored_key(AppSettings& s) { s.ai.api_key = "sk-stored"; }

const Lookup lookups[] = {
    {"settings_page", "get_settings", "{}", stored_key, 1},
    {"today_view", "get_today_inbox", "{}", stored_key, 0},
    {"capture_without_processor", "save_text_record", text_of("a note", "none"), stored_key, 0},
    {"capture_short_text_under_auto", "save_text_record", text_of("a note", "auto"), stored_key, 0},
    {"capture_with_ai_switched_off", "save_text_record", text_of("a note", "thought_card"),
     [](AppSettings& s) {
         stored_key(s);
         s.ai.enabled = false;
     },
     0},
    {"capture_with_a_job", "save_text_record", text_of("a note", "thought_card"), stored_key, 1},
    {"capture_with_a_job_and_no_key_stored", "save_text_record", text_of("a note", "thought_card"), keep, 1},
    {"image_capture", "save_image_record",
     R"({"request":{"source_file_path":"/nonexistent/a.png","note":"","tags":[]}})", stored_key, 0},
    {"organize_today", "organize_today_note", "{}", keep, 1},
};

INSTANTIATE_TEST_SUITE_P(Operations, ApiKeyLookups, ::testing::ValuesIn(lookups),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace fennick::testing
