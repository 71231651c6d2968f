#pragma once
// Hotkey texts such as "Ctrl+Alt+J": modifiers and one key joined by "+", case-insensitive.
#include <string_view>

#include "common/result.hpp"
#include "platform/global_hotkeys.hpp"

namespace fennick {

// Modifier names: Ctrl/Control, Alt/Option, Shift, Super/Meta/Cmd/Command/Win. Keys: letters,
// digits, F1–F24, Space, Enter/Return, Tab, Escape/Esc, Backspace, Delete/Del, Insert, Home, End,
// PageUp, PageDown, Up/Down/Left/Right (also ArrowUp…), keypad keys (Num0–Num9 or
// Numpad0–Numpad9, NumpadAdd, NumpadEnter…), and the punctuation keys by character or
// name (Minus, Equal, Comma, Period, Slash, Semicolon, Quote, Backquote, BracketLeft…), every
// other printable ASCII character, and "+" as Plus or as the last part ("Ctrl+Alt++").
// Fails with a text that names the hotkey and what is wrong with it.
Result<Hotkey> parse_hotkey(std::string_view text);

}  // namespace fennick
