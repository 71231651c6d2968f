// The hotkey texts of the settings in the desktop portal's trigger form, the request paths it
// answers on, and how standard error names hotkeys.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "hotkeys/hotkey.hpp"
#include "platform/linux/preferred_trigger.hpp"
#include "platform/linux/request_path.hpp"
#include "platform/portable/hotkey_names.hpp"

namespace fennick::platform {
namespace {

// The cases show that modifiers come out in the order CTRL, ALT, SHIFT whatever order the text
// gives them ("Shift+Ctrl+Alt+K" gives "CTRL+ALT+SHIFT+k"), that letters become lowercase, and
// that named keys take XKB names such as Return, Next and KP_5.
TEST(PreferredTrigger, HotkeyTextsBecomeXkbHotkeyForms) {
    const struct {
        const char* text;
        const char* trigger;
    } cases[] = {
        {"Ctrl+Alt+J", "CTRL+ALT+j"},          {"Ctrl+Alt+V", "CTRL+ALT+v"},
        {"alt+ctrl+j", "CTRL+ALT+j"},          {"Shift+Ctrl+Alt+K", "CTRL+ALT+SHIFT+k"},
        {"Super+Space", "LOGO+space"},         {"Ctrl+Alt+F5", "CTRL+ALT+F5"},
        {"Ctrl+Alt+1", "CTRL+ALT+1"},          {"Ctrl+Alt+Num5", "CTRL+ALT+KP_5"},
        {"Ctrl+Alt+Minus", "CTRL+ALT+minus"},  {"Ctrl+Alt++", "CTRL+ALT+plus"},
        {"Ctrl+Alt+Enter", "CTRL+ALT+Return"}, {"Ctrl+Alt+PageDown", "CTRL+ALT+Next"},
    };
    for (const auto& c : cases) {
        auto hotkey = parse_hotkey(c.text);
        // The dereference on the next line needs a parsed hotkey, so a failed parse stops the test
        // here.
        ASSERT_TRUE(hotkey.ok()) << c.text;
        EXPECT_EQ(preferred_trigger(*hotkey), std::optional<std::string>(c.trigger)) << c.text;
    }
}

TEST(PreferredTrigger, AKeyWithoutAnXkbNameHasNoTrigger) {
    // These hotkeys are built directly rather than parsed, so keysyms that no hotkey text yields
    // can be tried; each must give no trigger.
    for (std::uint32_t keysym : {0u, 0x12345678u})
        EXPECT_EQ(preferred_trigger(Hotkey{modifier_ctrl, keysym, 1}), std::nullopt) << keysym;
}

// The bus unique name loses its leading colon and has its dots turned into underscores, so ":1.42"
// with token "fennick_bind" ends in "/request/1_42/fennick_bind".
TEST(PortalRequestPath, TheUniqueNameAndTokenNameTheRequest) {
    EXPECT_EQ(portal_request_path(":1.42", "fennick_bind"),
              "/org/freedesktop/portal/desktop/request/1_42/fennick_bind");
    EXPECT_EQ(portal_request_path(":12.3.4", "t"), "/org/freedesktop/portal/desktop/request/12_3_4/t");
}

// One name takes the singular "hotkey". Two names are joined by "and", and three or more are
// separated by commas with "and" before the last.
TEST(HotkeyNames, EveryHotkeyIsNamed) {
    EXPECT_EQ(hotkeys_named({"Ctrl+Alt+V"}), "hotkey Ctrl+Alt+V");
    EXPECT_EQ(hotkeys_named({"Ctrl+Alt+J", "Ctrl+Alt+V"}), "hotkeys Ctrl+Alt+J and Ctrl+Alt+V");
    EXPECT_EQ(hotkeys_named({"A", "B", "C"}), "hotkeys A, B and C");
}

}  // namespace
}  // namespace fennick::platform
