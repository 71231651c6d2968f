/*
 * Tests how capture images become files under a save folder. attachment_path places a file at
 * attachments/<year>/<month>/<date>-<stamp>.<ext>, and unique_attachment_path adds -2, -3 and so
 * on when that name is taken. save_png_attachment encodes an RGBA buffer, and
 * copy_image_attachment copies a source file whose first bytes must show one of five image
 * formats. Both return a path relative to the save folder, never write through a link sitting at
 * the chosen name, and leave no folders behind when they refuse input. vault_relative_path turns
 * an absolute path into one relative to the save folder where it lies inside.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <thread>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "image_files.hpp"
#include "png_decoding/png_decoding.hpp"
#include "std_regex_matchers.hpp"
#include "storage/attachments.hpp"
#include "symlinks/symlinks.hpp"
#include "test_support.hpp"

namespace fennick {
namespace {

namespace fs = std::filesystem;
using testing::image_bytes;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// Together, DATE and STAMP give the base name 2025-03-01-090501 that most expectations below are
// built on.
const std::string DATE = "2025-03-01";
const std::string STAMP = "090501";

// Gives every byte a distinct pattern, 3, 10, 17 and so on, so that a decoded image proves its
// pixels were not reordered. Widening to size_t before multiplying keeps w*h*4 from overflowing 32
// bits.
std::string pixels(uint32_t w, uint32_t h) {
    std::string out(size_t{w} * h * 4, '\0');
    for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<char>(i * 7 + 3);
    return out;
}

testing::DecodedPng decode(const fs::path& p) { return testing::decode_png(read_file(p)); }

TEST(AttachmentPath, Table) {
    // The date is split at its first '-'. "20250301" has no dash, so the whole text becomes the
    // year folder and the month is unknown; "2025-" has an empty month, which also becomes
    // unknown-month. Leading dots are stripped from the extension, and an empty extension becomes
    // png.
    const std::tuple<std::string, std::string, std::string> cases[] = {
        {"2025-03-01", "png", "attachments/2025/03/2025-03-01-090501.png"},
        {"2025-03-01", "..jpg", "attachments/2025/03/2025-03-01-090501.jpg"},
        {"2025-03-01", "", "attachments/2025/03/2025-03-01-090501.png"},
        {"20250301", "png", "attachments/20250301/unknown-month/20250301-090501.png"},
        {"", "png", "attachments/unknown-year/unknown-month/-090501.png"},
        {"2025-", "png", "attachments/2025/unknown-month/2025--090501.png"},
        {"2025-03", "png", "attachments/2025/03/2025-03-090501.png"},
    };
    for (const auto& [date, ext, out] : cases) {
        EXPECT_EQ(attachment_path("/v", date, STAMP, ext), fs::path("/v") / out) << date << " " << ext;
    }
}

TEST(UniqueAttachmentPath, SkipsTakenNamesFilesAndFolders) {
    TempDir tmp;
    const std::string save = tmp.path.string();
    const fs::path first = attachment_path(save, DATE, STAMP, "png");
    EXPECT_EQ(unique_attachment_path(save, DATE, STAMP, "png"), first);
    // A folder at the first name counts as taken, just as a file does. With -2 also taken by a
    // file, the next free name is -3.
    fs::create_directories(first);  // a folder named like the file makes the name taken
    write_file(first.parent_path() / "2025-03-01-090501-2.png", "x");
    EXPECT_EQ(unique_attachment_path(save, DATE, STAMP, "png"), first.parent_path() / "2025-03-01-090501-3.png");
}

TEST(SavePng, WritesDecodablePngAndReturnsVaultPath) {
    TempDir tmp;
    // The vault folder does not exist yet, so the save must create the whole attachments/2025/03
    // chain.
    const std::string save = (tmp.path / "vault").string();  // missing folders are created
    const std::string rgba = pixels(5, 3);
    auto r = save_png_attachment(save, DATE, STAMP, rgba, 5, 3);
    ASSERT_TRUE(r.ok()) << r.error().full();
    EXPECT_EQ(*r, "attachments/2025/03/2025-03-01-090501.png");
    const testing::DecodedPng d = decode(fs::path(save) / *r);
    EXPECT_EQ(d.width, 5u);
    EXPECT_EQ(d.height, 3u);
    // The decoded file must be 8-bit RGBA with the same width, height and bytes as the input
    // buffer.
    EXPECT_EQ(d.color_type, 6 /* truecolour with alpha */);
    EXPECT_EQ(d.bit_depth, 8);
    EXPECT_EQ(d.rgba, rgba);
}

TEST(SavePng, ThreeInOneSecondGetSuffixes) {
    TempDir tmp;
    const std::string save = tmp.path.string();
    std::vector<std::string> got;
    // Each call finds the previous names taken, so three saves with one stamp give the bare name,
    // then -2, then -3.
    for (int i = 0; i < 3; ++i) got.push_back(*save_png_attachment(save, DATE, STAMP, pixels(1, 1), 1, 1));
    EXPECT_EQ(got, (std::vector<std::string>{"attachments/2025/03/2025-03-01-090501.png",
                                             "attachments/2025/03/2025-03-01-090501-2.png",
                                             "attachments/2025/03/2025-03-01-090501-3.png"}));
}

TEST(SavePng, InvalidBuffers) {
    TempDir tmp;
    const std::string save = tmp.path.string();
    // The buffer must hold exactly width*height*4 bytes. For 5x5 that is 100, so 99 and 101 are
    // refused. A zero width is refused even when the length matches, and 4294967295 squared times
    // four is refused as too large.
    const std::tuple<uint32_t, uint32_t, size_t, std::string> cases[] = {
        {5, 5, 99, "invalid RGBA image buffer: 99 bytes for 5x5"},
        {5, 5, 101, "invalid RGBA image buffer: 101 bytes for 5x5"},
        {0, 10, 0, "invalid RGBA image buffer: 0 bytes for 0x10"},
        {0, 10, 40, "invalid RGBA image buffer: 40 bytes for 0x10"},
        {4294967295u, 4294967295u, 4, "image dimensions are too large"},
    };
    for (const auto& [w, h, len, msg] : cases) {
        auto r = save_png_attachment(save, DATE, STAMP, std::string(len, '\0'), w, h);
        ASSERT_FALSE(r.ok()) << msg;
        EXPECT_EQ(r.error().full(), msg);
    }
    // Every refusal happens before any folder is created.
    EXPECT_FALSE(fs::exists(tmp / "attachments"));
}

TEST(SavePng, DanglingLinkAtFirstChoiceIsNotWrittenThrough) {
    TempDir tmp;
    const std::string save = tmp.path.string();
    const fs::path first = attachment_path(save, DATE, STAMP, "png");
    fs::create_directories(first.parent_path());
    const fs::path victim = tmp / "outside.png";
    // The link points to a file that does not exist. Writing through it would create victim, so
    // the save must treat the link as a taken name and move on to -2.
    FENNICK_SYMLINK_OR_SKIP(victim, first);
    auto r = save_png_attachment(save, DATE, STAMP, pixels(2, 2), 2, 2);
    ASSERT_TRUE(r.ok()) << r.error().full();
    EXPECT_EQ(*r, "attachments/2025/03/2025-03-01-090501-2.png");
    EXPECT_FALSE(fs::exists(victim));
    EXPECT_TRUE(testing::is_symlink(first));
}

TEST(SavePng, ManyThreadsInTheSameSecondNeverShareAFile) {
    TempDir tmp;
    const std::string save = tmp.path.string();
    // 8 threads with 25 saves each, all on one stamp, must claim 200 distinct names.
    constexpr int kThreads = 8, kEach = 25;
    std::vector<std::vector<std::string>> got(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                // The first two bytes hold the thread and iteration numbers, so each file can be
                // traced to the call that wrote it.
                std::string px(4, static_cast<char>(t));
                px[1] = static_cast<char>(i);
                auto r = save_png_attachment(save, DATE, STAMP, px, 1, 1);
                got[t].push_back(r.ok() ? *r : "error: " + r.error().full());
            }
        });
    }
    for (auto& th : threads) th.join();
    std::set<std::string> all;
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kEach; ++i) {
            const std::string& rel = got[t][i];
            ASSERT_EQ(rel.rfind("attachments/", 0), 0u) << rel;
            EXPECT_TRUE(all.insert(rel).second) << rel;
            // Decoding each file and checking its first two bytes shows that no two saves wrote
            // into the same file, not merely that the returned names differ.
            const testing::DecodedPng d = decode(tmp.path / rel);  // each file holds its own capture's pixels
            ASSERT_EQ(d.rgba.size(), 4u);
            EXPECT_EQ(d.rgba[0], static_cast<char>(t));
            EXPECT_EQ(d.rgba[1], static_cast<char>(i));
        }
    }
    EXPECT_EQ(all.size(), size_t{kThreads * kEach});
}

TEST(CopyImage, ExtensionsAndErrors) {
    TempDir tmp;
    const std::string save = (tmp.path / "vault").string();
    // The upper-case JPG is written with a lower-case jpg extension, while .jpeg keeps its own
    // spelling.
    write_file(tmp / "in" / "Photo.JPG", image_bytes("jpg", "jpgbytes"));
    write_file(tmp / "in" / "photo.jpeg", image_bytes("jpg", "jpegbytes"));
    write_file(tmp / "in" / "scan.tif", "t");
    write_file(tmp / "in" / "noext", "n");
    // A name that is only ".png" is treated as having no extension at all.
    write_file(tmp / "in" / ".png", "hidden");
    fs::create_directories(tmp / "in" / "x.png");

    auto jpg = copy_image_attachment(save, DATE, STAMP, tmp / "in" / "Photo.JPG");
    ASSERT_TRUE(jpg.ok()) << jpg.error().full();
    EXPECT_EQ(*jpg, "attachments/2025/03/2025-03-01-090501.jpg");
    EXPECT_EQ(read_file(fs::path(save) / *jpg), image_bytes("jpg", "jpgbytes"));
    auto jpeg = copy_image_attachment(save, DATE, STAMP, tmp / "in" / "photo.jpeg");
    ASSERT_TRUE(jpeg.ok());
    EXPECT_EQ(*jpeg, "attachments/2025/03/2025-03-01-090501.jpeg");

    // A folder and a missing path both get the same "not a file" message.
    std::vector<std::pair<fs::path, std::string>> errors = {
        {tmp / "in" / "scan.tif", "unsupported image extension: tif"},
        {tmp / "in" / "noext", "image source has no extension: " + (tmp / "in" / "noext").string()},
        {tmp / "in" / ".png", "image source has no extension: " + (tmp / "in" / ".png").string()},
        {tmp / "in" / "x.png", "image source is not a file: " + (tmp / "in" / "x.png").string()},
        {tmp / "in" / "missing.png", "image source is not a file: " + (tmp / "in" / "missing.png").string()},
    };
#ifndef _WIN32  // a FIFO in a folder is POSIX's, and so are links made here (wine's are tested beside its links)
    // A FIFO is refused as not a file, so opening it cannot block the copy.
    ASSERT_EQ(::mkfifo((tmp / "in" / "pipe.png").c_str(), 0600), 0);
    errors.push_back({tmp / "in" / "pipe.png", "image source is not a file: " + (tmp / "in" / "pipe.png").string()});
    // Links that lead round: to themselves, to each other, and a folder on the way.
    fs::create_symlink("self.png", tmp / "in" / "self.png");
    fs::create_symlink("b.png", tmp / "in" / "a.png");
    fs::create_symlink("a.png", tmp / "in" / "b.png");
    fs::create_directory_symlink("round", tmp / "in" / "round");
    // Loops are reported as such: a link to itself, two links pointing at each other, and a path
    // that passes through a folder link to itself.
    for (const fs::path& loop : {tmp / "in" / "self.png", tmp / "in" / "a.png", tmp / "in" / "round" / "x.png"})
        errors.push_back({loop, "image source is a link loop: " + loop.string()});
#endif
    for (const auto& [src, msg] : errors) {
        auto r = copy_image_attachment(save, DATE, STAMP, src);
        ASSERT_FALSE(r.ok()) << src;
        EXPECT_EQ(r.error().full(), msg);
    }
}

// The name says image; only the bytes decide. Whatever the format, a refused file leaves no
// attachment and no folder behind.
TEST(CopyImage, OnlyFilesThatBeginAsAnImageAreCopied) {
    TempDir tmp;
    const std::string save = (tmp.path / "vault").string();
    struct Case {
        const char* name;  // the dropped file's name
        std::string bytes;
        bool copied;
    };
    const Case cases[] = {
        {"a.png", image_bytes("png"), true},
        {"a.jpg", image_bytes("jpg"), true},
        {"a.gif", image_bytes("gif"), true},
        {"old.gif", "GIF87a" + std::string(20, '\0'), true},
        {"a.webp", image_bytes("webp"), true},
        {"a.bmp", image_bytes("bmp"), true},
        {"os2.bmp", std::string("BM\x1a\0\0\0\0\0\0\0\x1a\0\0\0\x0c\0\0\0", 18) + "px", true},
        {"named.jpg", image_bytes("png"), true},  // a PNG behind a .jpg name is still an image
        {"text.png", "PATH=/usr/bin\0HOME=/home/u\0DEEPSEEK_API_KEY=sk-1\0", false},
        {"empty.png", "", false},
        {"short.png", "\x89PNG", false},
        {"letter.bmp", "BMW service on Monday, bring the papers", false},
        {"riff.webp", "RIFF\x24\0\0\0WAVEfmt ", false},
        {"html.gif", "<html><body>GIF89a</body></html>", false},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const fs::path source = tmp / "in" / c.name;
        write_file(source, c.bytes);
        // Each case gets its own stamp, 100000 plus its index, so an accepted copy never takes a
        // suffix from an earlier case.
        auto r = copy_image_attachment(save, DATE, std::to_string(100000 + i), source);
        if (c.copied) {
            ASSERT_TRUE(r.ok()) << r.error().full();
            // An accepted source is copied byte for byte, without re-encoding.
            EXPECT_EQ(read_file(fs::path(save) / *r), c.bytes);
        } else {
            ASSERT_FALSE(r.ok());
            EXPECT_EQ(r.error().full(), "image source is not a PNG, JPEG, GIF, WebP or BMP image: " + source.string());
        }
    }

    // Refusals before anything was copied made no folder either.
    const std::string fresh = (tmp.path / "fresh").string();
    write_file(tmp / "in" / "plain.png", "just text");
    ASSERT_FALSE(copy_image_attachment(fresh, DATE, STAMP, tmp / "in" / "plain.png").ok());
    // The content check runs before the save folder is made, so a refused first copy leaves no
    // folder at all.
    EXPECT_FALSE(fs::exists(fresh));
}

TEST(CopyImage, LinksAreFollowedToWhatTheyOpen) {
    TempDir tmp;
    const std::string save = (tmp.path / "vault").string();
    write_file(tmp / "photos" / "real.png", image_bytes("png", "pixels"));
    // The link itself has a .png name, but what gets copied is the bytes of the file it points to.
    FENNICK_SYMLINK_OR_SKIP(tmp / "photos" / "real.png", tmp / "drop.png");
    auto r = copy_image_attachment(save, DATE, STAMP, tmp / "drop.png");
    ASSERT_TRUE(r.ok()) << r.error().full();
    EXPECT_EQ(read_file(fs::path(save) / *r), image_bytes("png", "pixels"));
#ifndef _WIN32
    // A link that leads to the program's own environment (which may hold the API key).
    fs::create_symlink("/proc/self/environ", tmp / "env.png");
    // /proc/self/environ is readable and has a .png-named link, but its content is not an image,
    // so the content check refuses it.
    r = copy_image_attachment(save, DATE, "090502", tmp / "env.png");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().full(),
              "image source is not a PNG, JPEG, GIF, WebP or BMP image: " + (tmp / "env.png").string());
    size_t files = 0;
    // Counting files under attachments shows that the refused source left no partial copy.
    for (const auto& e : fs::recursive_directory_iterator(fs::path(save) / "attachments")) files += e.is_regular_file();
    EXPECT_EQ(files, 1u);  // the real image's copy alone
#endif
}

TEST(CopyImage, FilesPastTheSizeBoundAreRefused) {
    TempDir tmp;
    const std::string save = (tmp.path / "vault").string();
    const fs::path big = tmp / "huge.png";
    write_file(big, image_bytes("png"));
    // One byte past MAX_IMAGE_FILE_BYTES is enough to be refused, and the size is checked before
    // the save folder is created.
    fs::resize_file(big, MAX_IMAGE_FILE_BYTES + 1);  // sparse: nothing is written to make it
    auto r = copy_image_attachment(save, DATE, STAMP, big);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().full(), "image source is larger than 256 MiB: " + big.string());
    EXPECT_FALSE(fs::exists(save));
}

TEST(CopyImage, NeverWritesThroughALinkAtTheName) {
    TempDir tmp;
    const std::string save = tmp.path.string();
    write_file(tmp / "src.png", image_bytes("png", "new image"));
    write_file(tmp / "precious.png", "keep me");
    const fs::path first = attachment_path(save, DATE, STAMP, "png");
    fs::create_directories(first.parent_path());
    // Here the link points to an existing file. The copy must leave that file's bytes untouched
    // and use -2 for the new image.
    FENNICK_SYMLINK_OR_SKIP(tmp / "precious.png", first);
    auto r = copy_image_attachment(save, DATE, STAMP, tmp / "src.png");
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(*r, "attachments/2025/03/2025-03-01-090501-2.png");
    EXPECT_EQ(read_file(tmp / "precious.png"), "keep me");
    EXPECT_EQ(read_file(tmp.path / *r), image_bytes("png", "new image"));
}

TEST(CopyImage, FolderInTheWayOfTheAttachmentFolder) {
    TempDir tmp;
    // A file named "attachments" blocks the folder chain. message() gives only the outer text,
    // which names the month folder that could not be made.
    write_file(tmp / "attachments", "a file");
    write_file(tmp / "src.png", image_bytes("png"));
    auto r = copy_image_attachment(tmp.path.string(), DATE, STAMP, tmp / "src.png");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message(),
              "failed to create attachment directory " + (tmp / "attachments" / "2025" / "03").string());
}

// A name the file system refuses: the outer text names the file, the inner one says why in the
// system's own words (on Windows its message text and code).
TEST(Attachments, NameThatCannotBeCreatedCarriesTheSystemReason) {
    TempDir tmp;
    const std::string save = tmp.path.string();
    // A 300-character stamp makes a file name longer than the file system allows, so both the PNG
    // save and the copy fail when creating the file.
    const std::string stamp(300, '9');
    write_file(tmp / "src.png", image_bytes("png"));
    const fs::path path = attachment_path(save, DATE, stamp, "png");
    const auto expect_system_reason = [](const fennick::Error& e, const std::string& outer) {
#ifdef _WIN32
        EXPECT_EQ(e.message(), outer);
        ASSERT_EQ(e.chain.size(), 2u) << e.full();
        EXPECT_THAT(e.chain[1], testing::ContainsStdRegex(R"(.+ \(os error [0-9]+\)$)"));
#else
        // On POSIX the full error is the outer text followed by the system's own text for
        // ENAMETOOLONG.
        EXPECT_EQ(e.full(), outer + ": " + std::strerror(ENAMETOOLONG));
#endif
    };
    auto png = save_png_attachment(save, DATE, stamp, pixels(1, 1), 1, 1);
    ASSERT_FALSE(png.ok());
    expect_system_reason(png.error(), "failed to create PNG attachment " + path.string());
    auto copy = copy_image_attachment(save, DATE, stamp, tmp / "src.png");
    ASSERT_FALSE(copy.ok());
    expect_system_reason(copy.error(),
                         "failed to copy image attachment from " + (tmp / "src.png").string() + " to " + path.string());
}

TEST(VaultRelativePath, Table) {
    EXPECT_EQ(vault_relative_path("/v", "/v/attachments/a.png"), "attachments/a.png");
    // A trailing slash on the save folder does not change the result.
    EXPECT_EQ(vault_relative_path("/v/", "/v/attachments/a.png"), "attachments/a.png");
    EXPECT_EQ(vault_relative_path("/v", "/w/a.png"), "/w/a.png");
    // Matching is by whole path components, so /vv is not inside /v and the path comes back
    // unchanged.
    EXPECT_EQ(vault_relative_path("/v", "/vv/a.png"), "/vv/a.png");
    // With an empty save folder, the path is returned as given.
    EXPECT_EQ(vault_relative_path("", "attachments/a.png"), "attachments/a.png");
}

}  // namespace
}  // namespace fennick
