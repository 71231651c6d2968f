#pragma once
// The kind of a capture, as named in JSON requests and prompts, and its tag in the note.
#include <optional>
#include <string_view>

namespace fennick {

enum class SourceType { text, clipboard, screenshot, image, code, error_log };

// "text", "clipboard", "screenshot", "image", "code", "error_log".
std::string_view source_type_name(SourceType type);
// The word of a JSON request; nullopt for any other text.
std::optional<SourceType> parse_source_type(std::string_view word);
// The tag the note shows for this kind of capture ("剪贴板", "截图", "代码", "错误"), if any.
std::optional<std::string_view> source_tag(SourceType type);

}  // namespace fennick
