/*
 * Serves the front-end files built into Qt resources under one root. resolve_app_path
 * percent-decodes a URL path, rebuilds it as a key, and tries several candidates in turn.
 * has_embedded and read_embedded accept only keys that start with "/" and hold no "." or ".."
 * component; these are checked before Qt's own path cleaning. content_type_for picks the MIME type
 * from the key's extension.
 */
#include "app/embedded_files.hpp"

#include <QResource>
#include <QString>

#include "app/percent_decoding.hpp"
#include "common/shared_facts.hpp"
#include "common/text.hpp"

namespace fennick::app {

EmbeddedAssets embedded_frontend() { return EmbeddedAssets{":/frontend"}; }

namespace {

// Qt's resource lookup cleans the path ("a/../b" finds "b"), which would let a key reach outside
// the root; exact keys never hold such components.
bool has_dot_component(std::string_view key) {
    // `<=` also visits the part after a final "/": "/a/.." splits into "", "a" and "..", and is
    // rejected.
    for (size_t start = 0; start <= key.size();) {
        size_t end = key.find('/', start);
        if (end == std::string_view::npos) end = key.size();
        const std::string_view part = key.substr(start, end - start);
        if (part == "." || part == "..") return true;
        start = end + 1;
    }
    return false;
}

QResource resource_of(const EmbeddedAssets& assets, std::string_view key) {
    // A default QResource is invalid, so a refused key counts as no file.
    if (!key.starts_with('/') || has_dot_component(key)) return QResource();
    std::string path(assets.root);
    path.append(key);
    return QResource(QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size())));
}

// A folder is a valid resource too, but without data.
bool is_file(const QResource& r) { return r.isValid() && r.data() != nullptr; }

// "/" followed by the components of `candidate` (split on "/" or "\", empty ones dropped).
std::string key_of(std::string_view candidate) {
    std::string key;
    size_t start = 0;
    // Runs of "/" or "\" collapse: "a\\b//c" becomes "/a/b/c", and an empty candidate becomes "/".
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

bool has_embedded(const EmbeddedAssets& assets, std::string_view key) { return is_file(resource_of(assets, key)); }

Result<QByteArray> read_embedded(const EmbeddedAssets& assets, std::string_view key) {
    const QResource r = resource_of(assets, key);
    if (!is_file(r)) return fail("no embedded file " + std::string(key));
    QByteArray bytes = r.uncompressedData();
    // A size that differs from the recorded uncompressed size means decoding failed, so the bytes
    // are not returned.
    if (bytes.size() != r.uncompressedSize()) return fail("cannot decode embedded file " + std::string(key));
    return bytes;
}

std::optional<std::string> resolve_app_path(const EmbeddedAssets& assets, std::string_view encoded_path) {
    std::string_view p = encoded_path;
    // Only one trailing slash is removed: "docs/" becomes "docs".
    if (!p.empty() && p.back() == '/') p.remove_suffix(1);
    // Invalid UTF-8 left by decoding is repaired before the path is used as a key.
    std::string path = text::to_valid_utf8(percent_decode(p));
    if (path.empty())
        path = "index.html";
    else if (path.front() == '/')
        path.erase(0, 1);
    // For "/notes" the candidates are "notes", "notes.html", "notes/index.html" and then
    // "index.html". Any unmatched path, one with ".." included, therefore ends at the index page
    // if it exists.
    for (const std::string& candidate : {path, path + ".html", path + "/index.html", std::string("index.html")}) {
        if (std::string key = key_of(candidate); has_embedded(assets, key)) return key;
    }
    return std::nullopt;
}

std::string content_type_for(std::string_view key) {
    static const std::pair<std::string_view, std::string_view> types[] = {
        {".html", "text/html"},
        {".js", "text/javascript"},
        {".mjs", "text/javascript"},
        {".css", "text/css"},
        {".json", "application/json"},
        {".svg", "image/svg+xml"},
        {".ico", "image/x-icon"},
        {".woff2", "font/woff2"},
        {".woff", "font/woff"},
        {".txt", "text/plain"},
        {".webmanifest", "application/manifest+json"},
        {".wasm", "application/wasm"},
    };
    // Extensions match case-insensitively: "APP.JS" is served as text/javascript.
    const std::string lower = text::ascii_lower(key);
    for (const auto& [ext, type] : types)
        if (lower.ends_with(ext)) return std::string(type);
    // Image types from the shared list are checked only when no fixed extension matched.
    for (const auto& image : shared_facts::IMAGE_FILES)
        if (lower.ends_with("." + std::string(image.extension))) return std::string(image.content_type);
    // Any other extension, or none, is served as raw bytes.
    return "application/octet-stream";
}

}  // namespace fennick::app
