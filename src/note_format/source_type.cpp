/*
 * Maps each SourceType to its request word and to its note tag; parse_source_type reverses the
 * name mapping by trying every enumerator in turn.
 */
#include "note_format/source_type.hpp"

namespace fennick {

std::string_view source_type_name(SourceType type) {
    switch (type) {
        case SourceType::text: return "text";
        case SourceType::clipboard: return "clipboard";
        case SourceType::screenshot: return "screenshot";
        case SourceType::image: return "image";
        case SourceType::code: return "code";
        case SourceType::error_log: return "error_log";
    }
    // Reached only for a value outside the enumerators, such as a cast integer; it falls back to
    // "text".
    return "text";
}

std::optional<SourceType> parse_source_type(std::string_view word) {
    for (SourceType t : {SourceType::text, SourceType::clipboard, SourceType::screenshot, SourceType::image,
                         SourceType::code, SourceType::error_log}) {
        // Exact, case-sensitive comparison: "Text" or " text" gives nullopt.
        if (source_type_name(t) == word) return t;
    }
    return std::nullopt;
}

std::optional<std::string_view> source_tag(SourceType type) {
    switch (type) {
        case SourceType::clipboard: return "剪贴板";
        case SourceType::screenshot: return "截图";
        case SourceType::code: return "代码";
        case SourceType::error_log: return "错误";
        // These kinds get no tag, so format_record adds none for them.
        case SourceType::text:
        case SourceType::image: return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace fennick
