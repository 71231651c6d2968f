// The clipboard's HTML data: the CF_HTML fragment extractor and the text/html picker take bytes
// from other programs, so offsets, encodings and markers may be anything.
#include <cstdint>

#include "common/text.hpp"
#include "fuzz_check.hpp"
#include "html_markdown/html_fragment.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto bytes = fennick::fuzz::as_text(data, size);
    const auto fragment = fennick::extract_cf_html_fragment(bytes);
    if (fragment.ok()) {
        FUZZ_CHECK(fennick::text::is_valid_utf8(*fragment));
        FUZZ_CHECK(fragment->size() <= bytes.size());
        FUZZ_CHECK(bytes.find(*fragment) != std::string_view::npos);
    }
    FUZZ_CHECK(fennick::text::is_valid_utf8(fennick::clipboard_text_to_utf8(bytes)));
    FUZZ_CHECK(fennick::text::is_valid_utf8(fennick::pick_html_fragment(bytes)));
    return 0;
}
