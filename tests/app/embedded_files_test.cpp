#include <gtest/gtest.h>
#include <QDirIterator>
#include <QFile>
#include <QResource>

#include <filesystem>
#include <string>
#include <vector>

#include "app/embedded_files.hpp"
#include "test_support.hpp"

namespace fennick::app {
namespace {

namespace fs = std::filesystem;

// A small front-end shaped like the built one (tests/app/fixtures/routes), embedded the way the
// program embeds its own; fixtures/outside.txt lies outside its root, at ":/outside.txt".
const EmbeddedAssets FIXTURE{":/routes"};
const fs::path FIXTURE_DIR = fs::path(FENNICK_TEST_FIXTURES) / "routes";

std::string key_below(const fs::path& root, const fs::path& file) {
    return "/" + fs::relative(file, root).generic_string();
}

// Every file below `root` is embedded and served byte for byte, and nothing else is embedded.
void expect_served_as_built(const EmbeddedAssets& assets, const fs::path& root) {
    size_t count = 0;
    for (const auto& item : fs::recursive_directory_iterator(root)) {
        if (!item.is_regular_file()) continue;
        ++count;
        const std::string key = key_below(root, item.path());
        auto bytes = read_embedded(assets, key);
        ASSERT_TRUE(bytes.ok()) << key;
        EXPECT_EQ(bytes->toStdString(), testing::read_file(item.path())) << key;
    }
    size_t embedded = 0;
    QDirIterator it(QString::fromUtf8(assets.root.data(), assets.root.size()), QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++embedded;
    }
    EXPECT_EQ(embedded, count);
}

TEST(AppRoutes, RequestPathsFindTheirFile) {
    struct Case {
        const char* path;
        const char* key;
    } cases[] = {
        {"", "/index.html"},
        {"/", "/index.html"},
        {"/settings", "/index.html"},  // route: the page frame after .html and /index.html miss
        {"/settings/", "/index.html"},
        {"/prompts", "/index.html"},
        {"/no/such/page", "/index.html"},
        {"/_app/immutable/chunks/BaEyjnV9.js", "/_app/immutable/chunks/BaEyjnV9.js"},
        {"/_app/version.json", "/_app/version.json"},
        {"/%5Fapp/version.json", "/_app/version.json"},  // decoded before the lookup
        {"/a%20b.css", "/a b.css"},
        {"/about", "/about.html"},
        {"/docs", "/docs/index.html"},
        {"/docs/", "/docs/index.html"},
        {"//_app//version.json", "/_app/version.json"},  // empty components dropped
        {"/_app\\version.json", "/_app/version.json"},   // backslash separates too
        {"/FAVICON.PNG", "/index.html"},                 // keys are case-sensitive
        {"/_app", "/index.html"},                        // a folder is not a file
        {"/docs/../about", "/index.html"},               // keys are exact: no dot segments resolved
        {"/docs/%2E%2E/about.html", "/index.html"},
        {"/../outside.txt", "/index.html"},  // nothing outside the root
        {"/..\\outside.txt", "/index.html"},
    };
    ASSERT_TRUE(QFile::exists(":/outside.txt"));
    for (const Case& c : cases) {
        const std::optional<std::string> key = resolve_app_path(FIXTURE, c.path);
        ASSERT_TRUE(key.has_value()) << c.path;
        EXPECT_EQ(*key, c.key) << c.path;
    }
}

TEST(AppRoutes, FilesDecodeByteForByte) {
    // The decoder is exercised: the one compressible fixture file is stored as a zstd stream.
    ASSERT_EQ(QResource(":/routes/docs/index.html").compressionAlgorithm(), QResource::ZstdCompression);
    expect_served_as_built(FIXTURE, FIXTURE_DIR);
}

// The fixture's compressed file as a resource image (rcc --binary) whose zstd block is damaged.
TEST(AppRoutes, CorruptStreamIsAnError) {
    static std::string image = testing::read_file(FENNICK_CORRUPT_FIXTURE);
    const size_t frame = image.find("\x28\xB5\x2F\xFD");
    ASSERT_NE(frame, std::string::npos);
    // Frame header: magic, descriptor, window (unless single-segment), dictionary id, content size.
    const auto descriptor = static_cast<unsigned char>(image[frame + 4]);
    const bool single_segment = descriptor & 0x20;
    const size_t dictionary_sizes[] = {0, 1, 2, 4};
    const size_t content_size_sizes[] = {single_segment ? 1u : 0u, 2, 4, 8};
    const size_t block =
        frame + 5 + (single_segment ? 0 : 1) + dictionary_sizes[descriptor & 3] + content_size_sizes[descriptor >> 6];
    ASSERT_LT(block, image.size());
    image[block] = static_cast<char>(image[block] | 0x06);  // block type 3 is reserved
    const auto* data = reinterpret_cast<const uchar*>(image.data());
    ASSERT_TRUE(QResource::registerResource(data, "/corrupt"));
    const EmbeddedAssets corrupt{":/corrupt"};
    EXPECT_TRUE(has_embedded(corrupt, "/docs/index.html"));
    EXPECT_FALSE(read_embedded(corrupt, "/docs/index.html").ok());
    EXPECT_FALSE(read_embedded(corrupt, "/missing.html").ok());
    QResource::unregisterResource(data, "/corrupt");
}

TEST(AppRoutes, ContentTypes) {
    EXPECT_EQ(content_type_for("/index.html"), "text/html");
    EXPECT_EQ(content_type_for("/_app/immutable/entry/start.js"), "text/javascript");
    EXPECT_EQ(content_type_for("/_app/immutable/assets/2.css"), "text/css");
    EXPECT_EQ(content_type_for("/_app/version.json"), "application/json");
    EXPECT_EQ(content_type_for("/favicon.png"), "image/png");
    EXPECT_EQ(content_type_for("/logo.SVG"), "image/svg+xml");
    EXPECT_EQ(content_type_for("/blob"), "application/octet-stream");
}

// The front-end built into this program from frontend/build (the build makes it): every file is
// there, served unchanged, and the scripts are stored compressed.
TEST(EmbeddedFrontend, MatchesTheBuiltFiles) {
    const fs::path root = FENNICK_FRONTEND_BUILD;
    const EmbeddedAssets assets = embedded_frontend();
    ASSERT_TRUE(fs::is_directory(root) && !fs::is_empty(root)) << root << " was not built";
    EXPECT_TRUE(has_embedded(assets, "/index.html"));
    expect_served_as_built(assets, root);
    qint64 raw = 0, stored = 0;
    for (const auto& item : fs::recursive_directory_iterator(root)) {
        if (!item.is_regular_file() || item.path().extension() != ".js") continue;
        const QResource r(QString::fromStdString(std::string(assets.root) + key_below(root, item.path())));
        raw += r.uncompressedSize();
        stored += r.size();
    }
    EXPECT_LT(stored, raw / 2);
    EXPECT_EQ(resolve_app_path(assets, "/settings"), "/index.html");
    EXPECT_EQ(resolve_app_path(assets, "/prompts"), "/index.html");
}

}  // namespace
}  // namespace fennick::app
