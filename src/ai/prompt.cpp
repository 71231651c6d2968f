/*
 * Fills a prompt template with one record. render_prompt walks the template from left to right. At
 * each "{{" it takes the text up to the next "}}" and replaces it if it is exactly one of the five
 * placeholders; otherwise it copies it unchanged. The tag text is built once per call by
 * prompt_tag_text, from the normalised tags with duplicates removed.
 */
#include "ai/prompt.hpp"

#include "note_format/source_type.hpp"
#include "note_format/tags.hpp"

namespace fennick {

std::string prompt_tag_text(const std::vector<std::string>& tags) {
    std::vector<std::string> seen;
    std::string out;
    for (const auto& tag : tags) {
        auto normalized = normalize_tag(tag);
        if (!normalized) continue;
        bool duplicate = false;
        // Duplicates are compared by normalised form, so "#Idea" and "idea" count as one tag if
        // they normalise the same.
        for (const auto& s : seen) duplicate = duplicate || s == *normalized;
        if (duplicate) continue;
        if (!out.empty()) out += ' ';
        out += '#';
        out += *normalized;
        seen.push_back(std::move(*normalized));
    }
    return out;
}

std::string render_prompt(std::string_view body, const NoteRecord& record, std::string_view date) {
    const std::string tags = prompt_tag_text(record.tags);
    std::string out;
    out.reserve(body.size() + record.content.size());
    size_t pos = 0;
    for (;;) {
        size_t open = body.find("{{", pos);
        if (open == std::string_view::npos) {
            out.append(body.substr(pos));
            break;
        }
        out.append(body.substr(pos, open - pos));
        // The close is the first "}}" after the open. So "{{a {{content}}" forms one unknown
        // candidate and is copied whole, without replacing the inner placeholder.
        size_t close = body.find("}}", open);
        if (close == std::string_view::npos) {
            // An unclosed "{{" is copied along with the rest of the template.
            out.append(body.substr(open));
            break;
        }
        std::string_view candidate = body.substr(open, close + 2 - open);
        if (candidate == "{{content}}") {
            out += record.content;
        } else if (candidate == "{{tags}}") {
            out += tags;
        } else if (candidate == "{{source_type}}") {
            out += source_type_name(record.source_type);
        } else if (candidate == "{{date}}") {
            out += date;
        } else if (candidate == "{{time}}") {
            out += record.time;
        } else {
            out += candidate;
        }
        pos = close + 2;
    }
    return out;
}

}  // namespace fennick
