#include <gtest/gtest.h>

#include <QByteArray>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "app/file_scope.hpp"
#include "test_support.hpp"

namespace fennick::app {
namespace {

namespace fs = std::filesystem;

// The URL under which a page asks for a local file (convertFileSrc in frontend/src/lib/shell.ts):
// the whole path encoded as one component, every byte but the unreserved ones and those
// encodeURIComponent keeps (!*'()).
std::string page_file_url(std::string_view absolute_path) {
    const QByteArray path(absolute_path.data(), static_cast<qsizetype>(absolute_path.size()));
    return "fennick-file://localhost/" + path.toPercentEncoding("!*'()").toStdString();
}

// A save folder with an attachment, a file outside attachments, and traps: a symlink named
// attachments that points at /etc, and an attachment that is a link to a file outside.
struct Fixture {
    testing::TempDir dir;
    fs::path vault = dir / "vault";
    fs::path image = vault / "attachments/2024/05/2024-05-01-101010.png";
    fs::path outside = vault / "images/a.png";
    fs::path secret = dir / "secret.txt";
    Fixture() {
        testing::write_file(image, "PNG");
        testing::write_file(outside, "PNG");
        testing::write_file(secret, "secret");
        testing::write_file(dir / "trap/x.txt", "x");
        fs::create_directory_symlink("/etc", dir / "trap/attachments");
        fs::create_symlink(secret, vault / "attachments/link.png");
    }
    std::string encoded(const fs::path& p) const {
        return page_file_url(p.string()).substr(std::string("fennick-file://localhost").size());
    }
};

// What is left to read from a served descriptor.
std::string read_all(file_io::File& file) {
    std::string out;
    char buffer[256];
    while (true) {
        auto n = file_io::read_some(file, buffer, sizeof buffer);
        if (!n || *n == 0) return out;
        out.append(buffer, *n);
    }
}

TEST(LocalFiles, ServesAttachmentsOnly) {
    Fixture f;
    FileScope scope;
    auto served = resolve_local_file(scope, f.encoded(f.image));
    ASSERT_TRUE(served.served);
    EXPECT_EQ(served.path, fs::canonical(f.image));
    EXPECT_EQ(read_all(served.file), "PNG");
    EXPECT_FALSE(resolve_local_file(scope, f.encoded(f.outside)).served);
}

TEST(LocalFiles, RefusesEverythingOutsideItsScope) {
    Fixture f;
    FileScope scope;
    const std::string a = (f.vault / "attachments").string();
    const std::string cases[] = {
        f.encoded(f.secret),
        f.encoded(fs::path(a) / "../../secret.txt"),
        f.encoded(fs::path(a) / "2024/../../../secret.txt"),
        "/" + std::string("%2F") + "etc%2Fpasswd",
        f.encoded(f.dir / "trap/attachments/passwd"),  // a link named attachments to /etc
        f.encoded(f.vault / "attachments/link.png"),   // an attachment linking outside
        "/%2e%2e%2F%2e%2e%2Fetc%2Fpasswd",
        "/" + a + "/..%2F..%2Fsecret.txt",  // the path not encoded as one component
        "/%2Fetc%2Fpasswd%00.png",          // NUL
        "/%2Ftmp%2Fattachments%2F%zz",      // broken escape
        "/relative%2Fattachments%2Fa.png",
        "",
        "/",
    };
    for (const std::string& c : cases) {
        auto answer = resolve_local_file(scope, c);
        EXPECT_FALSE(answer.served) << c;
        EXPECT_EQ(answer.refusal, LocalFileRefusal::denied) << c;
    }
}

// Links at the last component are never followed, even to a file inside the scope; special files
// are refused without waiting on them.
TEST(LocalFiles, RefusesLinksAndSpecialFilesAsTheyAreOpened) {
    Fixture f;
    FileScope scope;
    const fs::path a = f.vault / "attachments";
    fs::create_symlink(f.image, a / "inner-link.png");
    ASSERT_EQ(::mkfifo((a / "fifo.png").c_str(), 0600), 0);
    fs::create_directory_symlink(a / "2024", a / "dir-link");
    for (const fs::path& p : {a / "inner-link.png", a / "fifo.png", fs::path("/dev/null")}) {
        auto answer = resolve_local_file(scope, f.encoded(p));
        EXPECT_FALSE(answer.served) << p;
        EXPECT_EQ(answer.refusal, LocalFileRefusal::denied) << p;
    }
    // A link to a folder in the middle of the path is followed; the file's own path decides.
    auto through_dir_link = resolve_local_file(scope, f.encoded(a / "dir-link/05/2024-05-01-101010.png"));
    ASSERT_TRUE(through_dir_link.served);
    EXPECT_EQ(through_dir_link.path, fs::canonical(f.image));
}

// A folder of the path swapped for a link to outside the scope while requests run: what is served
// is always the file that was checked, never the one outside.
TEST(LocalFiles, AFolderSwappedForALinkNeverServesWhatLiesOutside) {
    testing::TempDir dir;
    const fs::path a = dir / "vault/attachments", outside = dir / "outside";
    testing::write_file(a / "real/x.png", "INSIDE");
    testing::write_file(outside / "x.png", "SECRET");
    fs::create_directory_symlink(outside, a / "link");
    const std::string request =
        page_file_url((a / "sub/x.png").string()).substr(std::string("fennick-file://localhost").size());
    FileScope scope;
    std::atomic<bool> stop{false};
    // Renames are atomic: "sub" is always either the real folder or the link.
    std::thread swapper([&] {
        while (!stop) {
            fs::rename(a / "real", a / "sub");
            fs::rename(a / "sub", a / "real");
            fs::rename(a / "link", a / "sub");
            fs::rename(a / "sub", a / "link");
        }
    });
    int served = 0, outside_served = 0;
    for (int i = 0; i < 20000; ++i) {
        auto answer = resolve_local_file(scope, request);
        if (!answer.served) continue;
        ++served;
        if (read_all(answer.file) != "INSIDE") ++outside_served;
    }
    stop = true;
    swapper.join();
    EXPECT_EQ(outside_served, 0) << "of " << served << " served";
    EXPECT_GT(served, 0);
}

TEST(LocalFiles, MissingFileInScopeIsNotFound) {
    Fixture f;
    FileScope scope;
    auto answer = resolve_local_file(scope, f.encoded(f.vault / "attachments/none.png"));
    EXPECT_FALSE(answer.served);
    EXPECT_EQ(answer.refusal, LocalFileRefusal::not_found);
}

TEST(LocalFiles, AttachmentsFolderItselfIsNoFile) {
    Fixture f;
    FileScope scope;
    EXPECT_FALSE(resolve_local_file(scope, f.encoded(f.vault / "attachments")).served);
    EXPECT_FALSE(resolve_local_file(scope, f.encoded(f.vault / "attachments/2024")).served);
}

TEST(LocalFiles, DroppedFilesExtendTheScope) {
    Fixture f;
    FileScope scope;
    EXPECT_FALSE(resolve_local_file(scope, f.encoded(f.outside)).served);
    add_dropped_path(scope, f.outside);
    EXPECT_TRUE(resolve_local_file(scope, f.encoded(f.outside)).served);
    // A dropped file admits that file only, not its neighbours.
    testing::write_file(f.vault / "images/b.png", "PNG");
    EXPECT_FALSE(resolve_local_file(scope, f.encoded(f.vault / "images/b.png")).served);
    EXPECT_FALSE(resolve_local_file(scope, f.encoded(f.secret)).served);
}

// A dropped folder admits nothing: dropping "/" once served /proc/self/environ, which can hold the
// API key.
TEST(LocalFiles, DroppedFoldersAdmitNothing) {
    Fixture f;
    testing::write_file(f.vault / "images/b.png", "PNG");
    fs::create_directory_symlink(f.vault / "images", f.dir / "images-link");
    struct Case {
        fs::path dropped;
        fs::path requested;
    };
    const Case cases[] = {
        {f.vault / "images", f.vault / "images/b.png"},
        {f.vault / "images", f.vault / "images"},
        {f.dir / "images-link", f.vault / "images/b.png"},  // a link to a folder is a folder
        {f.dir.path, f.secret},
        {"/", f.secret},
        {"/", "/proc/self/environ"},
        {"/proc/self", "/proc/self/environ"},
    };
    for (const Case& c : cases) {
        FileScope scope;
        add_dropped_path(scope, c.dropped);
        EXPECT_FALSE(resolve_local_file(scope, f.encoded(c.requested)).served) << c.dropped << " -> " << c.requested;
        EXPECT_TRUE(scope.dropped_files.empty()) << c.dropped;
    }
}

TEST(LocalFiles, UrlEncodesTheWholePathAsOneComponent) {
    EXPECT_EQ(page_file_url("/home/u/n/attachments/a.png"),
              "fennick-file://localhost/%2Fhome%2Fu%2Fn%2Fattachments%2Fa.png");
    EXPECT_EQ(page_file_url("/a b/笔记(1)!.png"), "fennick-file://localhost/%2Fa%20b%2F%E7%AC%94%E8%AE%B0(1)!.png");
    // A file asked for in that form is served.
    testing::TempDir dir;
    const fs::path image = dir / "a b/笔记(1)!.png";
    testing::write_file(image, "PNG");
    FileScope scope;
    add_dropped_path(scope, image);
    const std::string url = page_file_url(image.string());
    auto served = resolve_local_file(scope, url.substr(std::string("fennick-file://localhost").size()));
    ASSERT_TRUE(served.served);
    EXPECT_EQ(read_all(served.file), "PNG");
}

}  // namespace
}  // namespace fennick::app
