#include "app/embedded_files.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <vector>

#include "common/text.hpp"

namespace fennick::app {

const EmbeddedFile* find_embedded(const EmbeddedAssets& assets, std::string_view key) {
    auto it = std::lower_bound(assets.files.begin(), assets.files.end(), key,
                               [](const EmbeddedFile& f, std::string_view k) { return f.key < k; });
    if (it == assets.files.end() || it->key != key) return nullptr;
    return &*it;
}

Result<std::string> decompress(const EmbeddedFile& file) {
    std::string out(file.raw_size, '\0');
    size_t size = out.size();
    auto status = BrotliDecoderDecompress(file.size, file.data, &size, reinterpret_cast<uint8_t*>(out.data()));
    if (status != BROTLI_DECODER_RESULT_SUCCESS || size != file.raw_size)
        return fail("cannot decode embedded file " + std::string(file.key));
    return out;
}

namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "/" followed by the components of `candidate` (split on "/" or "\", empty ones dropped).
std::string key_of(std::string_view candidate) {
    std::string key;
    size_t start = 0;
    for (size_t i = 0; i <= candidate.size(); ++i) {
        if (i == candidate.size() || candidate[i] == '/' || candidate[i] == '\\') {
            if (i > start) {
                key += '/';
                key.append(candidate.substr(start, i - start));
            }
            start = i + 1;
        }
    }
    return key.empty() ? "/" : key;
}

}  // namespace

std::string percent_decode(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size()) {
            int hi = hex_value(s[i + 1]), lo = hex_value(s[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

const EmbeddedFile* resolve_app_path(const EmbeddedAssets& assets, std::string_view encoded_path) {
    std::string_view p = encoded_path;
    if (!p.empty() && p.back() == '/') p.remove_suffix(1);
    std::string path = text::to_valid_utf8(percent_decode(p));
    if (path.empty())
        path = "index.html";
    else if (path.front() == '/')
        path.erase(0, 1);
    for (const std::string& candidate : {path, path + ".html", path + "/index.html", std::string("index.html")}) {
        if (const EmbeddedFile* f = find_embedded(assets, key_of(candidate))) return f;
    }
    return nullptr;
}

std::string content_type_for(std::string_view key) {
    static const std::pair<std::string_view, std::string_view> types[] = {
        {".html", "text/html"},       {".js", "text/javascript"},   {".mjs", "text/javascript"},
        {".css", "text/css"},         {".json", "application/json"}, {".png", "image/png"},
        {".svg", "image/svg+xml"},    {".ico", "image/x-icon"},     {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},      {".gif", "image/gif"},        {".webp", "image/webp"},
        {".bmp", "image/bmp"},        {".woff2", "font/woff2"},     {".woff", "font/woff"},
        {".txt", "text/plain"},       {".webmanifest", "application/manifest+json"},
        {".wasm", "application/wasm"},
    };
    const std::string lower = text::ascii_lower(key);
    for (const auto& [ext, type] : types)
        if (text::ends_with(lower, ext)) return std::string(type);
    return "application/octet-stream";
}

}  // namespace fennick::app
