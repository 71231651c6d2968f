// The pages' command arguments: any JSON text through the strict reader and every request reader.
#include <cstdint>

#include "commands/command_args.hpp"
#include "common/json.hpp"
#include "fuzz_check.hpp"
#include "settings/settings_json.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto parsed = fennick::json::parse(fennick::fuzz::as_text(data, size));
    if (!parsed.ok()) return 0;
    // As the dispatcher hands arguments to the readers.
    const auto value = fennick::json::parsed_value(std::move(*parsed));
    (void)fennick::read_save_text_request(value);
    (void)fennick::read_save_image_request(value);
    (void)fennick::read_save_clipboard_image_request(value);
    (void)fennick::read_source_type(value);
    auto settings = fennick::read_settings_argument(value);
    if (settings.ok()) {
        // What save_settings would write must read back as the same settings.
        const auto back = fennick::parse_settings_json(fennick::write_settings_pretty(*settings));
        FUZZ_CHECK(back.ok());
        FUZZ_CHECK(*back == *settings);
    }
    return 0;
}
