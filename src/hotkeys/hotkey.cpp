/*
 * Parses a hotkey string such as "Ctrl+Shift+K" into modifiers, one keysym and an id. parse_hotkey
 * splits the text on '+', then trims and lower-cases each part. It tries each part as a modifier
 * with modifier_of, then as a key with keysym_of. Unknown parts, empty parts, a second key or no
 * key fail with the whole hotkey quoted. Matching is ASCII case-insensitive throughout.
 */
#include "hotkeys/hotkey.hpp"

#include <optional>
#include <string>
#include <utility>

#include "common/text.hpp"

namespace fennick {

namespace {

// Takes the lower-cased part; several spellings collapse onto each of the four modifier values, so
// "cmdorctrl" is plain Ctrl here.
std::optional<std::uint32_t> modifier_of(std::string_view lower) {
    if (lower == "ctrl" || lower == "control" || lower == "cmdorctrl" || lower == "commandorcontrol")
        return modifier_ctrl;
    if (lower == "alt" || lower == "option") return modifier_alt;
    if (lower == "shift") return modifier_shift;
    if (lower == "super" || lower == "meta" || lower == "cmd" || lower == "command" || lower == "win" ||
        lower == "windows")
        return modifier_super;
    return std::nullopt;
}

// X11 keysym values.
// clang-format off
constexpr std::pair<std::string_view, std::uint32_t> NAMED_KEYS[] = {
    {"space", 0x20},        {"enter", 0xff0d},       {"return", 0xff0d},     {"tab", 0xff09},
    {"escape", 0xff1b},     {"esc", 0xff1b},         {"backspace", 0xff08},  {"delete", 0xffff},
    {"del", 0xffff},        {"insert", 0xff63},      {"home", 0xff50},       {"end", 0xff57},
    {"pageup", 0xff55},     {"pagedown", 0xff56},    {"up", 0xff52},         {"down", 0xff54},
    {"left", 0xff51},       {"right", 0xff53},       {"arrowup", 0xff52},    {"arrowdown", 0xff54},
    {"arrowleft", 0xff51},  {"arrowright", 0xff53},  {"printscreen", 0xff61}, {"pause", 0xff13},
    {"minus", '-'},         {"equal", '='},          {"comma", ','},         {"period", '.'},
    {"slash", '/'},         {"backslash", '\\'},     {"semicolon", ';'},     {"quote", '\''},
    {"backquote", '`'},     {"bracketleft", '['},    {"bracketright", ']'},  {"plus", '+'},
    // The keypad, as the settings page records it (NumpadAdd, NumpadEnter…; digits come as Num5).
    {"numpadadd", 0xffab},  {"numpadsubtract", 0xffad}, {"numpadmultiply", 0xffaa}, {"numpaddivide", 0xffaf},
    {"numpaddecimal", 0xffae}, {"numpadenter", 0xff8d}, {"numpadequal", 0xffbd},   {"numpadcomma", 0xffac},
};
// clang-format on

// Every printable ASCII character that is no letter or digit is a key of some layout ("#" and "<"
// are keys of their own on German keyboards); X11 names them by their code. "+" is the separator:
// it is written "Plus", or as the last part after a separator ("Ctrl+Alt++").
constexpr std::string_view PUNCTUATION = "!\"#$%&'()*,-./:;<=>?@[\\]^_`{|}~";

// A single character is its own code: lower-case letters, digits and the listed punctuation. "J"
// arrives as "j" and gives 0x6a.
std::optional<std::uint32_t> keysym_of(std::string_view lower) {
    if (lower.size() == 1) {
        const char c = lower[0];
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return static_cast<std::uint32_t>(c);
        if (PUNCTUATION.find(c) != std::string_view::npos) return static_cast<std::uint32_t>(c);
        return std::nullopt;
    }
    // Key codes as browsers name them: KeyJ, Digit1.
    if (lower.size() == 4 && lower.substr(0, 3) == "key" && lower[3] >= 'a' && lower[3] <= 'z') return lower[3];
    if (lower.size() == 6 && lower.substr(0, 5) == "digit" && lower[5] >= '0' && lower[5] <= '9') return lower[5];
    // Keypad digits: "Num5" as the settings page writes them, "Numpad5" as browsers name them.
    for (std::string_view prefix : {std::string_view("num"), std::string_view("numpad")}) {
        // "Num5" and "Numpad5" both give 0xffb0 + 5 = 0xffb5.
        if (lower.size() == prefix.size() + 1 && lower.substr(0, prefix.size()) == prefix && lower.back() >= '0' &&
            lower.back() <= '9')
            return 0xffb0 + static_cast<std::uint32_t>(lower.back() - '0');
    }
    // "f1" to "f24" map to consecutive codes from 0xffbe, so F12 is 0xffbe + 11 = 0xffc9. A
    // non-digit after the "f" ends the lookup with no match, the named keys included.
    if (lower[0] == 'f' && lower.size() <= 3) {
        int n = 0;
        for (char c : lower.substr(1)) {
            if (c < '0' || c > '9') return std::nullopt;
            n = n * 10 + (c - '0');
        }
        // Rejects "f0", leading zeros such as "f01", and numbers above 24.
        if (lower[1] == '0' || n < 1 || n > 24) return std::nullopt;
        return 0xffbe + static_cast<std::uint32_t>(n - 1);
    }
    // A linear scan; several names share a code, such as "enter" and "return".
    for (const auto& [name, sym] : NAMED_KEYS) {
        if (name == lower) return sym;
    }
    return std::nullopt;
}

}  // namespace

Result<Hotkey> parse_hotkey(std::string_view hotkey) {
    const std::string quoted = std::string("`").append(hotkey).append("`");
    if (text::is_blank(hotkey)) return fail("empty hotkey " + quoted);
    Hotkey s;
    std::optional<std::uint32_t> key;
    std::string_view parts = hotkey;
    // A trailing "++" means the key is '+' itself. "Ctrl+Alt++" leaves "Ctrl+Alt" to split with
    // the key already set, so any key part there fails as a second key.
    if (const std::string_view t = text::trim_end(hotkey); t.size() >= 2 && t.substr(t.size() - 2) == "++") {
        key = '+';
        parts = t.substr(0, t.size() - 2);
    }
    size_t pos = 0;
    while (true) {
        const size_t plus = parts.find('+', pos);
        const std::string_view part =
            text::trim(parts.substr(pos, plus == std::string_view::npos ? parts.npos : plus - pos));
        // Catches doubled separators such as "Ctrl++J", and a leading or trailing single '+'.
        if (part.empty()) return fail("empty part in hotkey " + quoted);
        const std::string lower = text::ascii_lower(part);
        if (const auto m = modifier_of(lower)) {
            // Repeating a modifier changes nothing, since OR-ing the same value again leaves it as
            // it was.
            s.modifiers |= *m;
        } else if (const auto k = keysym_of(lower)) {
            if (key) return fail("more than one key in hotkey " + quoted);
            key = k;
        } else {
            return fail(std::string("unknown key `").append(part).append("` in hotkey ").append(quoted));
        }
        if (plus == std::string_view::npos) break;
        pos = plus + 1;
    }
    if (!key) return fail("no key in hotkey " + quoted);
    s.keysym = *key;
    // The modifiers fill the bits from 16 up and the keysym's low 16 bits the rest. Every keysym
    // produced here fits in 16 bits, so Ctrl+J and Ctrl+Shift+J differ only in the high bits.
    s.id = (s.modifiers << 16) | (s.keysym & 0xffff);
    return s;
}

}  // namespace fennick
