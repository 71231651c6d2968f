/*
 * Maps a hotkey to Qt's one-number key combination. key_of looks for the keysym's Qt code in this
 * order: the ASCII ranges, the function-key and keypad-digit ranges, then the table of named keys.
 * qt_key_of then ORs in Qt's modifier flags. A keysym found nowhere gives 0 for the whole
 * combination.
 */
#include "platform/linux/qt_key.hpp"

#include <Qt>

#include <utility>

namespace fennick::platform {

namespace {

constexpr int KEYPAD = static_cast<int>(Qt::KeypadModifier);

// X11 keysyms of the keys the hotkey texts name, as Qt's keys; the keypad's carry its modifier.
// clang-format off
constexpr std::pair<std::uint32_t, int> NAMED_KEYS[] = {
    {0xff0d, Qt::Key_Return},    {0xff09, Qt::Key_Tab},       {0xff1b, Qt::Key_Escape},   {0xff08, Qt::Key_Backspace},
    {0xffff, Qt::Key_Delete},    {0xff63, Qt::Key_Insert},    {0xff50, Qt::Key_Home},     {0xff57, Qt::Key_End},
    {0xff55, Qt::Key_PageUp},    {0xff56, Qt::Key_PageDown},  {0xff52, Qt::Key_Up},       {0xff54, Qt::Key_Down},
    {0xff51, Qt::Key_Left},      {0xff53, Qt::Key_Right},     {0xff61, Qt::Key_Print},    {0xff13, Qt::Key_Pause},
    {0xffab, KEYPAD | Qt::Key_Plus},     {0xffad, KEYPAD | Qt::Key_Minus},
    {0xffaa, KEYPAD | Qt::Key_Asterisk}, {0xffaf, KEYPAD | Qt::Key_Slash},
    {0xffae, KEYPAD | Qt::Key_Period},   {0xff8d, KEYPAD | Qt::Key_Enter},
    {0xffbd, KEYPAD | Qt::Key_Equal},    {0xffac, KEYPAD | Qt::Key_Comma},
};
// clang-format on

int key_of(std::uint32_t keysym) {
    // Qt's letter codes are the uppercase characters, so 'j' gives Qt::Key_A + 9, which is
    // Qt::Key_J.
    if (keysym >= 'a' && keysym <= 'z') return Qt::Key_A + static_cast<int>(keysym - 'a');
    // Digits and punctuation: Qt's codes are the characters'.
    if (keysym >= 0x20 && keysym <= 0x7e) return static_cast<int>(keysym);
    // The range maps in step onto Qt's function keys: the range's first keysym gives Qt::Key_F1,
    // and 0xffc2, four past it, gives Qt::Key_F5.
    if (keysym >= 0xffbe && keysym <= 0xffd5) return Qt::Key_F1 + static_cast<int>(keysym - 0xffbe);
    // Keypad digits carry Qt's keypad flag beside the digit, so they stay distinct from the main
    // row's digits.
    if (keysym >= 0xffb0 && keysym <= 0xffb9) return KEYPAD | (Qt::Key_0 + static_cast<int>(keysym - 0xffb0));
    for (const auto& [sym, key] : NAMED_KEYS)
        if (sym == keysym) return key;
    return 0;
}

}  // namespace

int qt_key_of(const Hotkey& hotkey) {
    const int key = key_of(hotkey.keysym);
    // A key without a Qt code gives 0 even when modifiers are set, so callers need to test for 0
    // only.
    if (key == 0) return 0;
    int modifiers = 0;
    if (hotkey.modifiers & modifier_ctrl) modifiers |= static_cast<int>(Qt::ControlModifier);
    if (hotkey.modifiers & modifier_alt) modifiers |= static_cast<int>(Qt::AltModifier);
    if (hotkey.modifiers & modifier_shift) modifiers |= static_cast<int>(Qt::ShiftModifier);
    if (hotkey.modifiers & modifier_super) modifiers |= static_cast<int>(Qt::MetaModifier);
    return key | modifiers;
}

}  // namespace fennick::platform
