#pragma once
// The built front-end, carried in the program as Brotli streams (one per file), and how a request
// path of the application scheme finds its file.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace fennick::app {

struct EmbeddedFile {
    std::string_view key;        // "/index.html", "/_app/version.json", ...
    const unsigned char* data;   // one Brotli stream
    std::size_t size;
    std::size_t raw_size;
};

struct EmbeddedAssets {
    std::span<const EmbeddedFile> files;          // sorted by key
    std::span<const std::string_view> script_hashes;  // "'sha256-…'", carried, never applied
};

// Defined by the generated table.
EmbeddedAssets embedded_frontend();

const EmbeddedFile* find_embedded(const EmbeddedAssets& assets, std::string_view key);
Result<std::string> decompress(const EmbeddedFile& file);

// Percent-decoding of a URL path; invalid escapes are kept as written.
std::string percent_decode(std::string_view s);

// The key served for a request path (as it appears in the URL, percent-encoded): the path, then
// the path + ".html", the path + "/index.html", and finally "/index.html".
const EmbeddedFile* resolve_app_path(const EmbeddedAssets& assets, std::string_view encoded_path);

std::string content_type_for(std::string_view key);

}  // namespace fennick::app
