// settings.json may be edited by hand. Whatever it holds, reading it never crashes, and settings
// that read are written back to a text that reads as the same settings (a save never loses them).
#include <cstdint>

#include "fuzz_check.hpp"
#include "settings/settings_file.hpp"
#include "settings/settings_json.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto text = fennick::fuzz::as_text(data, size);
    auto settings = fennick::parse_settings_json(text);
    if (!settings.ok()) return 0;
    const std::string written = fennick::write_settings_pretty(*settings);
    const auto again = fennick::parse_settings_json(written);
    FUZZ_CHECK(again.ok());
    FUZZ_CHECK(*again == *settings);
    FUZZ_CHECK(fennick::write_settings_pretty(*again) == written);
    fennick::migrate_settings(*settings);
    (void)fennick::settings_response_body(*settings);
    return 0;
}
