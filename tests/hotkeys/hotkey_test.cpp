/*
 * Checks parse_hotkey from the outside: which written names it accepts, and the modifier mask and
 * keysym each one yields. It also checks that the id depends only on that pair, and the exact
 * error message for each way a hotkey text is rejected. Every case is a row in a table run in a
 * loop, and the text is streamed into failure output so a failing row names itself.
 */
#include "hotkeys/hotkey.hpp"

#include <gtest/gtest.h>

namespace fennick {
namespace {

// One accepted hotkey text with the modifier bit mask and keysym it must parse to. Letters are
// expected in lower case however they were written, so "Ctrl+Alt+J" and "ctrl+alt+v" both give
// lower-case letters.
struct Good {
    const char* text;
    std::uint32_t modifiers;
    std::uint32_t keysym;
};

// Covers several aliases for one modifier (Ctrl/Control, Alt/Option, Super/Meta/Cmd/Command),
// spaces around the parts, and key names. It also covers a symbol and its name giving the same
// key, as "Ctrl+-" and "Ctrl+Minus" do.
TEST(ParseHotkey, NamesAUserWouldWrite) {
    const Good cases[] = {
        {"Ctrl+Alt+J", modifier_ctrl | modifier_alt, 'j'},
        {"ctrl+alt+v", modifier_ctrl | modifier_alt, 'v'},
        {"Control+Option+Shift+K", modifier_ctrl | modifier_alt | modifier_shift, 'k'},
        {"Super+Space", modifier_super, 0x20},
        {"Meta+1", modifier_super, '1'},
        {"Cmd+Enter", modifier_super, 0xff0d},
        {"Command+Return", modifier_super, 0xff0d},
        {" Ctrl + Tab ", modifier_ctrl, 0xff09},
        {"Alt+F1", modifier_alt, 0xffbe},
        {"Alt+F12", modifier_alt, 0xffc9},
        {"Alt+F24", modifier_alt, 0xffd5},
        {"Ctrl+Up", modifier_ctrl, 0xff52},
        {"Ctrl+ArrowLeft", modifier_ctrl, 0xff51},
        {"Ctrl+PageDown", modifier_ctrl, 0xff56},
        {"Ctrl+Escape", modifier_ctrl, 0xff1b},
        {"Ctrl+Delete", modifier_ctrl, 0xffff},
        {"Ctrl+-", modifier_ctrl, '-'},
        {"Ctrl+Minus", modifier_ctrl, '-'},
        {"Ctrl+/", modifier_ctrl, '/'},
        {"Ctrl+BracketLeft", modifier_ctrl, '['},
        {"Ctrl+;", modifier_ctrl, ';'},
        {"Ctrl+KeyJ", modifier_ctrl, 'j'},
        {"Ctrl+Digit0", modifier_ctrl, '0'},
        {"F9", 0, 0xffc6},
        // Keypad keys as the settings page records them.
        {"Ctrl+Alt+Num0", modifier_ctrl | modifier_alt, 0xffb0},
        {"Ctrl+Alt+Num9", modifier_ctrl | modifier_alt, 0xffb9},
        {"Ctrl+Alt+Numpad5", modifier_ctrl | modifier_alt, 0xffb5},
        {"Ctrl+Alt+NumpadAdd", modifier_ctrl | modifier_alt, 0xffab},
        {"Ctrl+Alt+NumpadEnter", modifier_ctrl | modifier_alt, 0xff8d},
        {"Ctrl+Alt+NumpadDecimal", modifier_ctrl | modifier_alt, 0xffae},
        // Characters that are keys of their own on some layouts, as the settings page writes them.
        {"Ctrl+Alt+#", modifier_ctrl | modifier_alt, '#'},
        {"Ctrl+Alt+<", modifier_ctrl | modifier_alt, '<'},
        {"Ctrl+Alt+?", modifier_ctrl | modifier_alt, '?'},
        {"Ctrl+Alt++", modifier_ctrl | modifier_alt, '+'},
        {"Ctrl+Alt+Plus", modifier_ctrl | modifier_alt, '+'},
    };
    for (const Good& c : cases) {
        auto s = parse_hotkey(c.text);
        // ASSERT rather than EXPECT because s is dereferenced next; a rejected text ends the test
        // and prints its error message.
        ASSERT_TRUE(s.ok()) << c.text << ": " << s.error().message();
        EXPECT_EQ(s->modifiers, c.modifiers) << c.text;
        EXPECT_EQ(s->keysym, c.keysym) << c.text;
    }
}

// Two spellings of one combination, with the modifiers in another order or "KeyJ" for "J", must
// share an id. A changed key, a changed modifier or a function key must not, so the id cannot come
// from the raw text.
TEST(ParseHotkey, IdDependsOnlyOnModifiersAndKey) {
    auto a = parse_hotkey("Ctrl+Alt+J");
    auto b = parse_hotkey("alt + control + j");
    auto c = parse_hotkey("Ctrl+Alt+KeyJ");
    auto d = parse_hotkey("Ctrl+Alt+V");
    auto e = parse_hotkey("Ctrl+Shift+J");
    auto f = parse_hotkey("Ctrl+Alt+F1");
    ASSERT_TRUE(a.ok() && b.ok() && c.ok() && d.ok() && e.ok() && f.ok());
    EXPECT_EQ(a->id, b->id);
    EXPECT_EQ(a->id, c->id);
    EXPECT_NE(a->id, d->id);
    EXPECT_NE(a->id, e->id);
    EXPECT_NE(a->id, f->id);
}

// Each message quotes the whole text in backticks, and an unknown key is quoted alone as well.
// "Ctrl++J" and "++" are rejected for an empty part. "Ctrl+J++" is rejected for a second key, in
// line with "Ctrl+Alt++" above being accepted with "+" as its key.
TEST(ParseHotkey, ErrorsNameTheHotkey) {
    const std::pair<const char*, const char*> cases[] = {
        {"", "empty hotkey ``"},
        {"  ", "empty hotkey `  `"},
        {"Ctrl+Alt", "no key in hotkey `Ctrl+Alt`"},
        {"Ctrl+J+K", "more than one key in hotkey `Ctrl+J+K`"},
        {"Ctrl+Foo", "unknown key `Foo` in hotkey `Ctrl+Foo`"},
        {"Ctrl++J", "empty part in hotkey `Ctrl++J`"},
        {"Ctrl+J+", "empty part in hotkey `Ctrl+J+`"},
        {"Ctrl+F25", "unknown key `F25` in hotkey `Ctrl+F25`"},
        {"Ctrl+F0", "unknown key `F0` in hotkey `Ctrl+F0`"},
        {"Ctrl+é", "unknown key `é` in hotkey `Ctrl+é`"},
        {"Ctrl+Num10", "unknown key `Num10` in hotkey `Ctrl+Num10`"},
        {"++", "empty part in hotkey `++`"},
        {"Ctrl+J++", "more than one key in hotkey `Ctrl+J++`"},
    };
    for (const auto& [text, error] : cases) {
        auto s = parse_hotkey(text);
        ASSERT_FALSE(s.ok()) << text;
        EXPECT_EQ(s.error().message(), error);
    }
}

}  // namespace
}  // namespace fennick
