// Clipboard HTML of any shape must give a note text that is valid UTF-8 (the note reader refuses
// anything else) and never crash or stall the converter.
#include <cstdint>

#include "common/text.hpp"
#include "fuzz_check.hpp"
#include "html_markdown/html_to_markdown.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto html = fennick::fuzz::as_text(data, size);
    const auto markdown = fennick::html_to_markdown(html);
    if (markdown && fennick::text::is_valid_utf8(html)) {
        FUZZ_CHECK(!markdown->empty());
        FUZZ_CHECK(fennick::text::is_valid_utf8(*markdown));
    }
    const auto decoded = fennick::decode_entities(html);
    if (fennick::text::is_valid_utf8(html)) FUZZ_CHECK(fennick::text::is_valid_utf8(decoded));
    return 0;
}
