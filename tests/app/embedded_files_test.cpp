#include <brotli/encode.h>
#include <openssl/evp.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/embedded_files.hpp"
#include "test_support.hpp"

namespace fennick::app {
namespace {

std::string compress(const std::string& raw) {
    size_t size = BrotliEncoderMaxCompressedSize(raw.size()) + 16;
    std::string out(size, '\0');
    BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, raw.size(),
                          reinterpret_cast<const uint8_t*>(raw.data()), &size, reinterpret_cast<uint8_t*>(out.data()));
    out.resize(size);
    return out;
}

// A small table shaped like the built front-end.
struct Table {
    std::vector<std::string> keys, raw, packed;
    std::vector<EmbeddedFile> files;
    EmbeddedAssets assets() const { return EmbeddedAssets{files, {}}; }
    explicit Table(std::vector<std::pair<std::string, std::string>> entries) {
        std::sort(entries.begin(), entries.end());
        for (auto& [k, v] : entries) {
            keys.push_back(k);
            raw.push_back(v);
            packed.push_back(compress(v));
        }
        for (size_t i = 0; i < keys.size(); ++i)
            files.push_back({keys[i], reinterpret_cast<const unsigned char*>(packed[i].data()), packed[i].size(), raw[i].size()});
    }
};

const Table table({{"/index.html", "<!doctype html>frame"},
                   {"/favicon.png", "png"},
                   {"/_app/version.json", "{\"version\":\"x\"}"},
                   {"/_app/immutable/chunks/BaEyjnV9.js", "export{}"},
                   {"/docs/index.html", "docs index"},
                   {"/about.html", "about"},
                   {"/a b.css", "spaced"}});

TEST(AppRoutes, RequestPathsFindTheirFile) {
    struct Case {
        const char* path;
        const char* key;
    } cases[] = {
        {"", "/index.html"},
        {"/", "/index.html"},
        {"/settings", "/index.html"},   // route: the page frame after .html and /index.html miss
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
        {"/_app\\version.json", "/_app/version.json"},    // backslash separates too
        {"/FAVICON.PNG", "/index.html"},                  // keys are case-sensitive
    };
    for (const Case& c : cases) {
        const EmbeddedFile* f = resolve_app_path(table.assets(), c.path);
        ASSERT_NE(f, nullptr) << c.path;
        EXPECT_EQ(f->key, c.key) << c.path;
    }
}

TEST(AppRoutes, FilesDecodeByteForByte) {
    for (size_t i = 0; i < table.files.size(); ++i) {
        auto bytes = decompress(table.files[i]);
        ASSERT_TRUE(bytes.ok());
        EXPECT_EQ(*bytes, table.raw[i]);
    }
}

TEST(AppRoutes, CorruptStreamIsAnError) {
    const unsigned char junk[] = {1, 2, 3, 4, 5};
    EmbeddedFile f{"/x.js", junk, sizeof junk, 10};
    EXPECT_FALSE(decompress(f).ok());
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

std::string sha256_b64(const std::string& raw) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(raw.data(), raw.size(), digest, &len, EVP_sha256(), nullptr);
    unsigned char b64[128];
    int n = EVP_EncodeBlock(b64, digest, static_cast<int>(len));
    return std::string(reinterpret_cast<char*>(b64), static_cast<size_t>(n));
}

// The table built into this program from frontend/build: every file is there, served unchanged,
// and the script hashes are the digests of the scripts in path order.
TEST(EmbeddedFrontend, MatchesTheBuiltFiles) {
    namespace fs = std::filesystem;
    const fs::path root = FENNICK_FRONTEND_BUILD;
    const EmbeddedAssets assets = embedded_frontend();
    if (!fs::is_directory(root)) {
        ASSERT_EQ(assets.files.size(), 1u);  // the placeholder page
        EXPECT_EQ(assets.files[0].key, "/index.html");
        GTEST_SKIP() << "front-end not built";
    }
    std::vector<std::string> scripts;
    size_t count = 0;
    for (const auto& item : fs::recursive_directory_iterator(root)) {
        if (!item.is_regular_file()) continue;
        ++count;
        const std::string key = "/" + fs::relative(item.path(), root).generic_string();
        const EmbeddedFile* f = find_embedded(assets, key);
        ASSERT_NE(f, nullptr) << key;
        auto bytes = decompress(*f);
        ASSERT_TRUE(bytes.ok()) << key;
        EXPECT_EQ(*bytes, testing::read_file(item.path())) << key;
        if (key.ends_with(".js")) scripts.push_back(key);
    }
    EXPECT_EQ(assets.files.size(), count);
    std::sort(scripts.begin(), scripts.end());
    ASSERT_EQ(assets.script_hashes.size(), scripts.size());
    for (size_t i = 0; i < scripts.size(); ++i) {
        auto bytes = decompress(*find_embedded(assets, scripts[i]));
        EXPECT_EQ(assets.script_hashes[i], "'sha256-" + sha256_b64(*bytes) + "'") << scripts[i];
    }
    EXPECT_EQ(resolve_app_path(assets, "/settings")->key, "/index.html");
    EXPECT_EQ(resolve_app_path(assets, "/prompts")->key, "/index.html");
}

}  // namespace
}  // namespace fennick::app
