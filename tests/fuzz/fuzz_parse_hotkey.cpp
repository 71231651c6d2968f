// Hotkey texts come from settings.json. Parsing is case-insensitive and the id depends only on
// the modifiers and the key.
#include <cctype>
#include <cstdint>
#include <string>

#include "fuzz_check.hpp"
#include "hotkeys/hotkey.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto text = fennick::fuzz::as_text(data, size);
    const auto parsed = fennick::parse_hotkey(text);
    if (!parsed.ok()) {
        FUZZ_CHECK(!parsed.error().message().empty());
        return 0;
    }
    std::string upper(text);
    for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const auto again = fennick::parse_hotkey(upper);
    FUZZ_CHECK(again.ok());
    FUZZ_CHECK(again->modifiers == parsed->modifiers && again->keysym == parsed->keysym && again->id == parsed->id);
    return 0;
}
