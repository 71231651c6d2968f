#include "storage/attachments.hpp"

#include <optional>

#include "common/shared_facts.hpp"
#include "common/text.hpp"
#include "common/utf8_path.hpp"
#include "platform/file_io.hpp"
#include "platform/png_writer.hpp"

namespace fennick {
namespace {

using file_io::File;
using file_io::OpenFault;
using file_io::OpenMode;

constexpr uint64_t MAX_PIXELS = (uint64_t{1} << 62) - 1;

// The first bytes of a file that say which image it holds; BMP's two letters are followed by the
// size of the header that comes after the 14 bytes of the file header, one of the known ones.
constexpr size_t SIGNATURE_BYTES = 18;

bool has_image_signature(std::string_view head) {
    const auto at = [&](size_t pos, std::string_view bytes) {
        return head.size() >= pos + bytes.size() && head.substr(pos, bytes.size()) == bytes;
    };
    if (at(0, "\x89PNG\r\n\x1a\n") || at(0, "\xff\xd8\xff") || at(0, "GIF87a") || at(0, "GIF89a")) return true;
    if (at(0, "RIFF") && at(8, "WEBP")) return true;
    if (!at(0, "BM") || head.size() < SIGNATURE_BYTES) return false;
    uint32_t info_size = 0;
    for (size_t i = 0; i < 4; ++i) info_size |= uint32_t{static_cast<unsigned char>(head[14 + i])} << (8 * i);
    for (uint32_t known : {12u, 16u, 40u, 52u, 56u, 64u, 108u, 124u}) {
        if (info_size == known) return true;
    }
    return false;
}

std::string image_too_large(const std::filesystem::path& source) {
    return "image source is larger than " + std::to_string(MAX_IMAGE_FILE_BYTES >> 20) + " MiB: " + path_text(source);
}

std::string_view strip_dots(std::string_view ext) {
    while (!ext.empty() && ext.front() == '.') ext.remove_prefix(1);
    return ext;
}

std::string file_stem(std::string_view date, std::string_view stamp) {
    return std::string(date) + "-" + std::string(stamp);
}

std::string clean_extension(std::string_view extension) {
    const std::string_view e = strip_dots(extension);
    return e.empty() ? std::string("png") : std::string(e);
}

std::filesystem::path name_with_counter(const std::filesystem::path& first, std::string_view date,
                                        std::string_view stamp, std::string_view ext, unsigned long n) {
    if (n < 2) return first;
    return first.parent_path() / utf8_path(file_stem(date, stamp) + "-" + std::to_string(n) + "." + std::string(ext));
}

struct Claimed {
    File file;
    std::filesystem::path path;
};

void discard(Claimed& c) {
    (void)c.file.close();
    std::error_code ignored;
    std::filesystem::remove(c.path, ignored);
}

// Choosing a free name and creating the file are one step: the exclusive creation fails on
// anything already at the name (a dangling link included) and the next suffix is tried.
Result<Claimed> claim_attachment(std::string_view save_dir, std::string_view date, std::string_view stamp,
                                 std::string_view extension, const std::string& failure_context) {
    const std::string ext = clean_extension(extension);
    const auto first = attachment_path(save_dir, date, stamp, ext);
    if (auto made = file_io::create_folders(first.parent_path()); !made) {
        return std::move(made).error().context("failed to create attachment directory " +
                                               path_text(first.parent_path()));
    }
    bool folder_again = true;
    for (unsigned long n = 1;; ++n) {
        auto path = name_with_counter(first, date, stamp, ext, n);
        OpenFault fault{};
        auto created = file_io::open_file(path, OpenMode::create_new, &fault);
        if (created) return Claimed{std::move(*created), std::move(path)};
        if (fault == OpenFault::exists) continue;
        // A failed capture beside this one may have just taken back the folder it made.
        if (fault == OpenFault::missing_folder && folder_again) {
            folder_again = false;
            [[maybe_unused]] auto again = file_io::create_folders(first.parent_path());
            --n;
            continue;
        }
        return std::move(created).error().context(failure_context + path_text(path));
    }
}

// On disk before its record is written: the file's bytes and its entry in the folder. On
// failure the file is gone.
Result<void> keep(Claimed& c) {
    auto synced = file_io::sync_data(c.file, c.path);
    auto closed = c.file.close();
    if (synced && !closed) synced = std::move(closed);
    if (synced) synced = file_io::sync_folder(c.path.parent_path());
    if (!synced) discard(c);
    return synced;
}

}  // namespace

bool is_image_extension(std::string_view lower_ext) {
    for (const auto& image : shared_facts::IMAGE_FILES) {
        if (image.extension == lower_ext) return true;
    }
    return false;
}

std::filesystem::path attachment_path(std::string_view save_dir, std::string_view date, std::string_view stamp,
                                      std::string_view extension) {
    std::string_view year, month;
    const size_t d1 = date.find('-');
    year = date.substr(0, d1);
    if (d1 != std::string_view::npos) {
        const std::string_view after = date.substr(d1 + 1);
        month = after.substr(0, after.find('-'));
    }
    const std::string y = year.empty() ? std::string("unknown-year") : std::string(year);
    const std::string m = month.empty() ? std::string("unknown-month") : std::string(month);
    return utf8_path(save_dir) / "attachments" / utf8_path(y) / utf8_path(m) /
           utf8_path(file_stem(date, stamp) + "." + clean_extension(extension));
}

std::filesystem::path unique_attachment_path(std::string_view save_dir, std::string_view date, std::string_view stamp,
                                             std::string_view extension) {
    const std::string ext = clean_extension(extension);
    const auto first = attachment_path(save_dir, date, stamp, ext);
    for (unsigned long n = 1;; ++n) {
        auto path = name_with_counter(first, date, stamp, ext, n);
        std::error_code ec;
        if (!std::filesystem::exists(std::filesystem::symlink_status(path, ec))) return path;
    }
}

Result<std::string> save_png_attachment(std::string_view save_dir, std::string_view date, std::string_view stamp,
                                        const std::string& rgba, uint32_t width, uint32_t height) {
    const uint64_t pixels = uint64_t{width} * uint64_t{height};
    if (pixels > MAX_PIXELS) return fail("image dimensions are too large");
    if (width == 0 || height == 0 || rgba.size() != pixels * 4) {
        return fail("invalid RGBA image buffer: " + std::to_string(rgba.size()) + " bytes for " +
                    std::to_string(width) + "x" + std::to_string(height));
    }
    auto claimed = claim_attachment(save_dir, date, stamp, "png", "failed to create PNG attachment ");
    if (!claimed) return std::move(claimed).error();
    Claimed c = std::move(*claimed);
    platform::PngStage stage = platform::PngStage::header;
    auto written = platform::write_png(
        rgba, width, height, [&](std::string_view bytes) { return file_io::write_all(c.file, bytes); }, &stage);
    if (!written) {
        discard(c);
        const char* what =
            stage == platform::PngStage::header ? "failed to write PNG header " : "failed to write PNG data ";
        return std::move(written).error().context(what + path_text(c.path));
    }
    if (auto kept = keep(c); !kept)
        return std::move(kept).error().context("failed to write PNG data " + path_text(c.path));
    return vault_relative_path(save_dir, c.path);
}

Result<std::string> copy_image_attachment(std::string_view save_dir, std::string_view date, std::string_view stamp,
                                          const std::filesystem::path& source) {
    // Links that lead round are told apart, since the user has links to mend. Any other lookup
    // that fails finds no file; a name the system refuses (a stream part on Windows, which wine
    // takes for a file) is refused with its reason when it is opened below.
    bool link_loop = false;
    if (!file_io::path_kind(source, &link_loop) && link_loop)
        return fail("image source is a link loop: " + path_text(source));
    std::error_code ec;
    if (!std::filesystem::is_regular_file(source, ec)) return fail("image source is not a file: " + path_text(source));
    const std::string raw_ext = path_utf8(source.filename().extension());
    if (raw_ext.empty() || !text::is_valid_utf8(raw_ext)) {
        return fail("image source has no extension: " + path_text(source));
    }
    const std::string ext = text::ascii_lower(strip_dots(raw_ext));
    if (!is_image_extension(ext)) return fail("unsupported image extension: " + ext);

    // What is checked is what is copied: one descriptor, read from its start. A name may lead
    // anywhere (a link to /proc/self/environ), so the bytes must show an image. The source may
    // also have been swapped for a FIFO since the check above: never wait on it.
    const auto unreadable = [&](Error e) -> Result<std::string> {
        return std::move(e).context("failed to read image source " + path_text(source));
    };
    auto in = file_io::open_file(source, OpenMode::read);
    if (!in) return unreadable(std::move(in).error());
    auto size = file_io::file_size(*in);
    if (!size) return unreadable(std::move(size).error());
    if (*size > MAX_IMAGE_FILE_BYTES) return fail(image_too_large(source));
    char buf[65536];
    size_t have = 0;
    while (have < SIGNATURE_BYTES) {
        auto n = file_io::read_some(*in, buf + have, SIGNATURE_BYTES - have);
        if (!n) return unreadable(std::move(n).error());
        if (*n == 0) break;
        have += *n;
    }
    if (!has_image_signature(std::string_view(buf, have))) {
        return fail("image source is not a PNG, JPEG, GIF, WebP or BMP image: " + path_text(source));
    }

    const std::string copy_from = "failed to copy image attachment from " + path_text(source) + " to ";
    auto claimed = claim_attachment(save_dir, date, stamp, ext, copy_from);
    if (!claimed) return std::move(claimed).error();
    Claimed c = std::move(*claimed);
    const auto failed = [&](Error e) -> Result<std::string> {
        discard(c);
        return std::move(e).context(copy_from + path_text(c.path));
    };

    // The size said at the open may be wrong (procfs says 0) or the file may grow: the bound holds
    // for what is read.
    uint64_t copied = 0;
    for (size_t n = have; n > 0;) {
        copied += n;
        if (copied > MAX_IMAGE_FILE_BYTES) {
            discard(c);
            return fail(image_too_large(source));
        }
        if (auto w = file_io::write_all(c.file, std::string_view(buf, n)); !w) return failed(std::move(w).error());
        auto next = file_io::read_some(*in, buf, sizeof buf);
        if (!next) return failed(std::move(next).error());
        n = *next;
    }
    if (auto kept = keep(c); !kept) return std::move(kept).error().context(copy_from + path_text(c.path));
    return vault_relative_path(save_dir, c.path);
}

std::vector<std::filesystem::path> absent_attachment_folders(std::string_view save_dir, std::string_view date) {
    std::vector<std::filesystem::path> chain;
    for (auto folder = attachment_path(save_dir, date, "000000", "png").parent_path(); !folder.empty();
         folder = folder.parent_path()) {
        std::error_code ec;
        if (std::filesystem::exists(std::filesystem::symlink_status(folder, ec))) break;
        chain.insert(chain.begin(), folder);
        if (folder == folder.parent_path()) break;
    }
    return chain;
}

void remove_attachment(std::string_view save_dir, std::string_view relative,
                       const std::vector<std::filesystem::path>& created_folders) {
    std::error_code ec;
    const auto file = utf8_path(save_dir) / utf8_path(relative);
    if (!std::filesystem::is_directory(std::filesystem::symlink_status(file, ec))) std::filesystem::remove(file, ec);
    for (auto it = created_folders.rbegin(); it != created_folders.rend(); ++it) {
        // Folders only, and only empty ones: another capture may use it.
        if (!std::filesystem::is_directory(std::filesystem::symlink_status(*it, ec))) break;
        if (!std::filesystem::remove(*it, ec) || ec) break;
    }
}

std::string vault_relative_path(std::string_view save_dir, const std::filesystem::path& file) {
    std::string rel;
    if (save_dir.empty()) {
        rel = path_utf8(file);
    } else {
        const std::filesystem::path base = utf8_path(save_dir);
        auto b = base.begin();
        auto f = file.begin();
        bool below = true;
        for (; b != base.end() && !b->empty(); ++b, ++f) {  // an empty element: save_dir's trailing "/"
            if (f == file.end() || *b != *f) {
                below = false;
                break;
            }
        }
        if (below) {
            std::filesystem::path r;
            for (; f != file.end(); ++f) r /= *f;
            rel = path_utf8(r);
        } else {
            rel = path_utf8(file);
        }
    }
    for (char& ch : rel) {
        if (ch == '\\') ch = '/';
    }
    return text::to_valid_utf8(rel);
}

}  // namespace fennick
