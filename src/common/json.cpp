/*
 * Reads JSON text into Value trees with a hand-written recursive-descent Parser that tracks line
 * and column for each value and error, and writes through nlohmann's ordered_json. parse drives
 * Parser::value, which dispatches to object, array, string_body, literal and number, each
 * advancing one byte at a time so pos stays exact. error_here is called after the offending byte
 * is consumed, so an error's place points just past it. parsed_value, to_json and the quoting
 * functions turn a parsed tree into the shell's argument form, nlohmann JSON, or string literals.
 */
#include "common/json.hpp"

#include <algorithm>
#include <charconv>

#include "common/text.hpp"

namespace fennick::json {

std::string describe(Pos p) { return "line " + std::to_string(p.line) + " column " + std::to_string(p.column); }

std::string at(Pos p) { return p.line == 0 ? std::string() : " at " + describe(p); }

const Value* Value::find(std::string_view key) const {
    for (const auto& [k, v] : members) {
        if (k == key) return &v;
    }
    return nullptr;
}

namespace {

struct Parser {
    std::string_view s;
    Limits limits;
    size_t i = 0;
    Pos pos;  // place after s[i-1]

    Error error_here(std::string_view what) const { return Error::make(std::string(what) + " at " + describe(pos)); }

    void advance() {
        // A line break starts a new line at column 0; every other byte, including each byte of a
        // multi-byte character, adds one column.
        if (s[i] == '\n') {
            ++pos.line;
            pos.column = 0;
        } else {
            ++pos.column;
        }
        ++i;
    }
    bool at_end() const { return i >= s.size(); }
    void skip_ws() {
        while (!at_end() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) advance();
    }

    // Reads one value at the current place; depth counts the containers already open around it.
    Result<Value> value(size_t depth) {
        skip_ws();
        if (at_end()) return error_here("EOF while parsing a value");
        const char c = s[i];
        Value v;
        switch (c) {
            case '{':
            case '[':
                // Only containers add depth: with the default max_depth of 128, 128 nested
                // brackets are accepted and the next one is refused.
                if (depth >= limits.max_depth) return error_here("recursion limit exceeded");
                return c == '{' ? object(depth + 1) : array(depth + 1);
            case '"': {
                advance();
                v.start = pos;
                v.kind = Kind::String;
                FENNICK_TRY(string_body(v.text));
                v.end = pos;
                return v;
            }
            case 't': return literal("true", Kind::Bool, true);
            case 'f': return literal("false", Kind::Bool, false);
            case 'n': return literal("null", Kind::Null, false);
            default:
                if (c == '-' || (c >= '0' && c <= '9')) return number();
                advance();
                return error_here("expected value");
        }
    }

    Result<Value> literal(std::string_view word, Kind kind, bool b) {
        Value v;
        v.kind = kind;
        v.boolean = b;
        for (size_t k = 0; k < word.size(); ++k) {
            if (at_end()) return error_here("EOF while parsing a value");
            if (s[i] != word[k]) {
                advance();
                return error_here("expected ident");
            }
            advance();
            // start is set after the first letter, matching the rule that a value's start lies
            // just after its first byte.
            if (k == 0) v.start = pos;
        }
        v.end = pos;
        return v;
    }

    Result<Value> number() {
        Value v;
        v.kind = Kind::Number;
        const size_t begin = i;
        auto digit = [&] { return !at_end() && s[i] >= '0' && s[i] <= '9'; };
        if (s[i] == '-') advance();
        v.start = pos;
        if (!digit())
            return at_end() ? error_here("EOF while parsing a value") : (advance(), error_here("invalid number"));
        // A leading zero must stand alone: 0 and 0.5 pass, 01 is refused.
        if (s[i] == '0') {
            advance();
            if (digit()) return error_here("invalid number");
        } else {
            while (digit()) advance();
        }
        if (!at_end() && s[i] == '.') {
            advance();
            if (!digit()) return error_here("invalid number");
            while (digit()) advance();
        }
        if (!at_end() && (s[i] == 'e' || s[i] == 'E')) {
            advance();
            if (!at_end() && (s[i] == '+' || s[i] == '-')) advance();
            // An exponent needs at least one digit after its optional sign, so 1e and 1e+ are
            // refused while 1e+5 passes.
            if (!digit()) return error_here("invalid number");
            while (digit()) advance();
        }
        // The literal is kept as written, sign included, and converted only later by to_json.
        v.text = std::string(s.substr(begin, i - begin));
        v.end = pos;
        return v;
    }

    Result<unsigned> hex4() {
        unsigned cp = 0;
        for (int k = 0; k < 4; ++k) {
            if (at_end()) return error_here("EOF while parsing a string");
            const char h = s[i];
            advance();
            // Each hex digit shifts in four bits, e.g. 00e9 yields 0xE9.
            cp <<= 4;
            if (h >= '0' && h <= '9')
                cp |= unsigned(h - '0');
            else if (h >= 'a' && h <= 'f')
                cp |= unsigned(h - 'a' + 10);
            else if (h >= 'A' && h <= 'F')
                cp |= unsigned(h - 'A' + 10);
            else
                return error_here("invalid escape");
        }
        return cp;
    }

    // After the opening quote; consumes the closing one.
    Result<void> string_body(std::string& out) {
        // Decodes escapes into out as it goes, so out holds the string's contents rather than its
        // source text.
        while (true) {
            if (at_end()) return error_here("EOF while parsing a string");
            const auto c = static_cast<unsigned char>(s[i]);
            if (c == '"') {
                advance();
                return {};
            }
            if (c < 0x20) {
                advance();
                return error_here("control character (\\u0000-\\u001F) found while parsing a string");
            }
            if (c == '\\') {
                advance();
                if (at_end()) return error_here("EOF while parsing a string");
                const char e = s[i];
                advance();
                switch (e) {
                    case '"': out += '"'; break;
                    case '\\': out += '\\'; break;
                    case '/': out += '/'; break;
                    case 'b': out += '\b'; break;
                    case 'f': out += '\f'; break;
                    case 'n': out += '\n'; break;
                    case 'r': out += '\r'; break;
                    case 't': out += '\t'; break;
                    case 'u': {
                        FENNICK_TRY_ASSIGN(unsigned cp, hex4());
                        if (cp >= 0xDC00 && cp <= 0xDFFF) return error_here("lone leading surrogate in hex escape");
                        if (cp >= 0xD800 && cp <= 0xDBFF) {
                            if (i + 1 >= s.size() || s[i] != '\\' || s[i + 1] != 'u')
                                return error_here("unexpected end of hex escape");
                            advance();
                            advance();
                            FENNICK_TRY_ASSIGN(const unsigned second, hex4());
                            if (second < 0xDC00 || second > 0xDFFF)
                                return error_here("lone leading surrogate in hex escape");
                            // Combines the pair, e.g. d83d and de00 give 0x10000 + (0x3D << 10) +
                            // 0x200 = 0x1F600.
                            cp = 0x10000 + ((cp - 0xD800) << 10) + (second - 0xDC00);
                        }
                        text::append_utf8(out, static_cast<char32_t>(cp));
                        break;
                    }
                    default: return error_here("invalid escape");
                }
                continue;
            }
            // ASCII bytes are copied directly; bytes of 0x80 and up go through the UTF-8 check
            // below.
            if (c < 0x80) {
                out += static_cast<char>(c);
                advance();
                continue;
            }
            // A multi-byte character must be valid UTF-8.
            size_t next = i;
            const char32_t cp = text::decode_next(s, next);
            // U+FFFD itself takes three bytes in UTF-8, so a replacement result of any other
            // length is taken as an invalid sequence.
            if (cp == text::REPLACEMENT_CHAR && next - i != 3) {
                advance();
                return error_here("invalid unicode code point");
            }
            // Valid characters are copied as their original bytes, not re-encoded.
            out.append(s.substr(i, next - i));
            while (i < next) advance();
        }
    }

    Result<Value> object(size_t depth) {
        Value v;
        v.kind = Kind::Object;
        advance();  // '{'
        v.start = pos;
        skip_ws();
        if (!at_end() && s[i] == '}') {
            advance();
            v.end = pos;
            return v;
        }
        while (true) {
            skip_ws();
            if (at_end()) return error_here("EOF while parsing an object");
            if (s[i] != '"') {
                advance();
                return error_here("key must be a string");
            }
            advance();
            std::string key;
            FENNICK_TRY(string_body(key));
            skip_ws();
            if (at_end()) return error_here("EOF while parsing an object");
            if (s[i] != ':') {
                advance();
                return error_here("expected `:`");
            }
            advance();
            // depth was already raised when this object was entered, so its members do not add
            // another level themselves.
            FENNICK_TRY_ASSIGN(Value member, value(depth));
            // Repeated keys are all kept in written order; parsed_value or a record reader settles
            // them later.
            v.members.emplace_back(std::move(key), std::move(member));
            skip_ws();
            if (at_end()) return error_here("EOF while parsing an object");
            if (s[i] == ',') {
                advance();
                skip_ws();
                // A comma directly before the closing brace is refused, so {"a":1,} fails.
                if (!at_end() && s[i] == '}') {
                    advance();
                    return error_here("trailing comma");
                }
                continue;
            }
            if (s[i] == '}') {
                advance();
                v.end = pos;
                return v;
            }
            advance();
            return error_here("expected `,` or `}`");
        }
    }

    Result<Value> array(size_t depth) {
        Value v;
        v.kind = Kind::Array;
        advance();  // '['
        v.start = pos;
        skip_ws();
        if (!at_end() && s[i] == ']') {
            advance();
            v.end = pos;
            return v;
        }
        while (true) {
            FENNICK_TRY_ASSIGN(Value item, value(depth));
            v.items.push_back(std::move(item));
            skip_ws();
            if (at_end()) return error_here("EOF while parsing a list");
            if (s[i] == ',') {
                advance();
                skip_ws();
                if (!at_end() && s[i] == ']') {
                    advance();
                    return error_here("trailing comma");
                }
                continue;
            }
            if (s[i] == ']') {
                advance();
                v.end = pos;
                return v;
            }
            advance();
            return error_here("expected `,` or `]`");
        }
    }
};

// Any literal without a point or exponent counts as an integer, so -0 and 12 do, 1.0 and 1e3 do
// not.
bool is_integer_literal(std::string_view t) { return t.find_first_of(".eE") == std::string_view::npos; }

}  // namespace

Result<Value> parse(std::string_view text, const Limits& limits) {
    // Oversized input is refused before any byte is read, so its error carries no place.
    if (text.size() > limits.max_bytes) {
        return fail("input of " + std::to_string(text.size()) + " bytes exceeds the limit of " +
                    std::to_string(limits.max_bytes) + " bytes");
    }
    Parser p{text, limits, 0, Pos{}};
    auto v = p.value(0);
    if (!v) return v;
    p.skip_ws();
    if (!p.at_end()) {
        p.advance();
        return p.error_here("trailing characters");
    }
    return v;
}

std::string unexpected(const Value& v) {
    switch (v.kind) {
        case Kind::Null: return "null";
        case Kind::Bool: return std::string("boolean `") + (v.boolean ? "true" : "false") + "`";
        case Kind::Number: return (is_integer_literal(v.text) ? "integer `" : "floating point `") + v.text + "`";
        case Kind::String: return "string " + quote(v.text);
        case Kind::Array: return "sequence";
        case Kind::Object: return "map";
    }
    return "value";
}

Error invalid_type(const Value& v, std::string_view what) {
    // Containers are placed just after their opening byte, scalars just after their last byte.
    const Pos at = (v.kind == Kind::Array || v.kind == Kind::Object) ? v.start : v.end;
    return Error::make("invalid type: " + unexpected(v) + ", expected " + std::string(what) + json::at(at));
}

Value parsed_value(Value v) {
    // Zeroed places make json::at print nothing in errors about this tree.
    v.start = v.end = Pos{0, 0};
    for (auto& item : v.items) item = parsed_value(std::move(item));
    if (v.kind == Kind::Object) {
        for (auto& member : v.members) member.second = parsed_value(std::move(member.second));
        // Sorted stably, equal keys stay in the order written, so the last of each run is the later
        // occurrence, which replaces the earlier ones. One sort: a page's object of many keys must
        // not cost a search per key.
        std::stable_sort(v.members.begin(), v.members.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<std::pair<std::string, Value>> members;
        members.reserve(v.members.size());
        for (size_t i = 0; i < v.members.size(); ++i) {
            // Example: {"b":1,"a":2,"b":3} sorts stably to a:2, b:1, b:3, and only the last b of
            // the run, 3, is kept.
            if (i + 1 < v.members.size() && v.members[i + 1].first == v.members[i].first) continue;
            members.push_back(std::move(v.members[i]));
        }
        v.members = std::move(members);
    }
    return v;
}

Result<void> expect_object(const Value& v, std::string_view what) {
    if (v.kind != Kind::Object) return invalid_type(v, what);
    return {};
}

Json to_json(const Value& v) {
    switch (v.kind) {
        case Kind::Null: return nullptr;
        case Kind::Bool: return v.boolean;
        case Kind::String: return v.text;
        case Kind::Number: {
            if (is_integer_literal(v.text)) {
                int64_t n = 0;
                const auto* first = v.text.data();
                const auto* last = first + v.text.size();
                // An integer literal that fits int64_t becomes one; anything else, a fraction, an
                // exponent or an integer out of range, is left to nlohmann's own parser.
                if (auto [p, ec] = std::from_chars(first, last, n); ec == std::errc() && p == last) return n;
            }
            return Json::parse(v.text);
        }
        case Kind::Array: {
            Json a = Json::array();
            for (const auto& item : v.items) a.push_back(to_json(item));
            return a;
        }
        case Kind::Object: {
            Json o = Json::object();
            // ordered_json's operator[] keeps a repeated key at its first position and gives it
            // the later value.
            for (const auto& [k, m] : v.members) o[k] = to_json(m);
            return o;
        }
    }
    return nullptr;
}

// Indent of two spaces, ensure_ascii off and the replace handler: non-ASCII stays UTF-8 and
// invalid bytes do not throw.
std::string to_pretty(const Json& j) { return j.dump(2, ' ', false, Json::error_handler_t::replace); }

std::string to_compact(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

void append_quoted(std::string& out, std::string_view s) {
    std::string valid;
    // Only invalid input is copied and repaired; valid input is scanned in place.
    if (!text::is_valid_utf8(s)) {
        valid = text::to_valid_utf8(s);
        s = valid;
    }
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    size_t plain = 0;
    // Plain bytes are not copied one by one: each escape first appends the whole plain run before
    // it.
    for (size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        // Bytes 0x80 and above count as plain, so UTF-8 passes through unescaped.
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out.append(s.substr(plain, i - plain));
        plain = i + 1;
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                out += "\\u00";
                out += hex[c >> 4];
                out += hex[c & 0xF];
        }
    }
    out.append(s.substr(plain));
    out += '"';
}

std::string quote(std::string_view s) {
    std::string out;
    // Two extra bytes for the quotes; escapes may still grow the string.
    out.reserve(s.size() + 2);
    append_quoted(out, s);
    return out;
}

}  // namespace fennick::json
