// A prompt template from the settings and a record's text, both written by the user: the part
// before the first NUL is the template, the rest the record's content.
#include <cstdint>
#include <string>

#include "ai/prompt.hpp"
#include "fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto [body, content] = fennick::fuzz::split_at_nul(fennick::fuzz::as_text(data, size));
    fennick::NoteRecord record;
    record.time = "09:41";
    record.content = std::string(content);
    record.tags = {"a", "#b", std::string(content.substr(0, 8))};
    const std::string out = fennick::render_prompt(body, record, "2026-01-02");
    if (body.find("{{") == std::string_view::npos) FUZZ_CHECK(out == body);
    // Inserted text is never scanned again: the content comes through whole.
    if (body == "{{content}}") FUZZ_CHECK(out == content);
    (void)fennick::prompt_tag_text(record.tags);
    return 0;
}
