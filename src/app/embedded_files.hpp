#pragma once
// The built front-end, carried in the program as Qt resources (zstd streams where that saves
// space), and how a request path of the application scheme finds its file.
#include <QByteArray>

#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace fennick::app {

// The resource folder that holds the files: the key "/index.html" is "<root>/index.html".
struct EmbeddedAssets {
    std::string_view root;
};

// The front-end built into this program.
EmbeddedAssets embedded_frontend();

// Keys ("/index.html", "/_app/version.json", ...) are matched exactly and case-sensitively; a
// folder is not a file.
bool has_embedded(const EmbeddedAssets& assets, std::string_view key);
// The file's bytes as built; an error when it is missing or its stream does not decode.
Result<QByteArray> read_embedded(const EmbeddedAssets& assets, std::string_view key);

// The key served for a request path (as it appears in the URL, percent-encoded): the path, then
// the path + ".html", the path + "/index.html", and finally "/index.html".
std::optional<std::string> resolve_app_path(const EmbeddedAssets& assets, std::string_view encoded_path);

std::string content_type_for(std::string_view key);

}  // namespace fennick::app
