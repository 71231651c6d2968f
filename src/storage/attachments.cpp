#include "storage/attachments.hpp"

#include <array>
#include <cerrno>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <spng.h>

#include "common/file_io.hpp"
#include "common/text.hpp"

namespace fennick {
namespace {

using file_io::display;

constexpr std::array<std::string_view, 6> IMAGE_EXTENSIONS = {"png", "jpg", "jpeg", "gif", "webp", "bmp"};
constexpr uint64_t MAX_PIXELS = (uint64_t{1} << 62) - 1;
constexpr size_t PNG_BUFFER_SIZE = 8192;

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
    return first.parent_path() / (file_stem(date, stamp) + "-" + std::to_string(n) + "." + std::string(ext));
}

struct Claimed {
    int fd = -1;
    std::filesystem::path path;
    int error = 0;  // why the name could not be claimed, when fd < 0
};

// Choosing a free name and creating the file are one step: O_EXCL fails on anything already at
// the name (a dangling link included) and the next suffix is tried.
Result<Claimed> claim_attachment(std::string_view save_dir, std::string_view date, std::string_view stamp,
                                 std::string_view extension) {
    const std::string ext = clean_extension(extension);
    const auto first = attachment_path(save_dir, date, stamp, ext);
    if (auto made = file_io::create_folders(first.parent_path()); !made) {
        return std::move(made).error().context("failed to create attachment directory " + display(first.parent_path()));
    }
    bool folder_again = true;
    for (unsigned long n = 1;; ++n) {
        auto path = name_with_counter(first, date, stamp, ext, n);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) return Claimed{fd, std::move(path), 0};
        const int err = errno;
        if (err == EEXIST) continue;
        // A failed capture beside this one may have just taken back the folder it made.
        if (err == ENOENT && folder_again) {
            folder_again = false;
            [[maybe_unused]] auto again = file_io::create_folders(first.parent_path());
            --n;
            continue;
        }
        return Claimed{-1, std::move(path), err};
    }
}

struct PngSink {
    int fd;
    std::string buffer;
    int error = 0;
};

int png_write(spng_ctx*, void* user, void* src, size_t length) {
    auto* sink = static_cast<PngSink*>(user);
    const char* bytes = static_cast<const char*>(src);
    while (length > 0) {
        const size_t take = std::min(length, PNG_BUFFER_SIZE - sink->buffer.size());
        sink->buffer.append(bytes, take);
        bytes += take;
        length -= take;
        if (sink->buffer.size() == PNG_BUFFER_SIZE) {
            if (!file_io::write_all(sink->fd, sink->buffer)) {
                sink->error = errno ? errno : EIO;
                return SPNG_IO_ERROR;
            }
            sink->buffer.clear();
        }
    }
    return 0;
}

Error png_error(int ret, const PngSink& sink) {
    if (ret == SPNG_IO_ERROR && sink.error) return file_io::system_error(sink.error);
    return Error::make(spng_strerror(ret));
}

void discard(const Claimed& c) {
    ::close(c.fd);
    ::unlink(c.path.c_str());
}

// On disk before its record is written: the file's bytes and its entry in the folder. On
// failure the file is gone.
Result<void> keep(const Claimed& c) {
    auto synced = file_io::sync_data(c.fd, c.path);
    if (::close(c.fd) != 0 && errno != EINTR && synced) synced = file_io::system_error();
    if (synced) synced = file_io::sync_folder(c.path.parent_path());
    if (!synced) ::unlink(c.path.c_str());
    return synced;
}

}  // namespace

bool is_image_extension(std::string_view lower_ext) {
    for (std::string_view e : IMAGE_EXTENSIONS) {
        if (e == lower_ext) return true;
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
    return std::filesystem::path(save_dir) / "attachments" / y / m /
           (file_stem(date, stamp) + "." + clean_extension(extension));
}

std::filesystem::path unique_attachment_path(std::string_view save_dir, std::string_view date,
                                             std::string_view stamp, std::string_view extension) {
    const std::string ext = clean_extension(extension);
    const auto first = attachment_path(save_dir, date, stamp, ext);
    for (unsigned long n = 1;; ++n) {
        auto path = name_with_counter(first, date, stamp, ext, n);
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) return path;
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
    auto claimed = claim_attachment(save_dir, date, stamp, "png");
    if (!claimed) return std::move(claimed).error();
    Claimed c = std::move(*claimed);
    if (c.fd < 0) return file_io::system_error(c.error).context("failed to create PNG attachment " + display(c.path));

    PngSink sink{c.fd, {}, 0};
    sink.buffer.reserve(PNG_BUFFER_SIZE);
    spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
    if (!ctx) {
        discard(c);
        return Error::make("out of memory").context("failed to write PNG header " + display(c.path));
    }
    const auto failed = [&](Error e, const char* what) -> Result<std::string> {
        spng_ctx_free(ctx);
        discard(c);
        return std::move(e).context(what + display(c.path));
    };

    spng_ihdr ihdr{};
    ihdr.width = width;
    ihdr.height = height;
    ihdr.bit_depth = 8;
    ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
    int ret = spng_set_png_stream(ctx, png_write, &sink);
    if (ret == 0) ret = spng_set_ihdr(ctx, &ihdr);
    if (ret == 0) ret = spng_encode_chunks(ctx);
    if (ret != 0) return failed(png_error(ret, sink), "failed to write PNG header ");

    ret = spng_encode_image(ctx, rgba.data(), rgba.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
    if (ret != 0) return failed(png_error(ret, sink), "failed to write PNG data ");
    if (auto w = file_io::write_all(c.fd, sink.buffer); !w) return failed(std::move(w).error(), "failed to write PNG data ");
    spng_ctx_free(ctx);
    if (auto kept = keep(c); !kept) return std::move(kept).error().context("failed to write PNG data " + display(c.path));
    return vault_relative_path(save_dir, c.path);
}

Result<std::string> copy_image_attachment(std::string_view save_dir, std::string_view date, std::string_view stamp,
                                          const std::filesystem::path& source) {
    struct stat st {};
    if (::stat(source.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return fail("image source is not a file: " + display(source));
    }
    const std::string raw_ext = source.filename().extension().string();
    if (raw_ext.empty() || !text::is_valid_utf8(raw_ext)) {
        return fail("image source has no extension: " + display(source));
    }
    const std::string ext = text::ascii_lower(strip_dots(raw_ext));
    if (!is_image_extension(ext)) return fail("unsupported image extension: " + ext);

    auto claimed = claim_attachment(save_dir, date, stamp, ext);
    if (!claimed) return std::move(claimed).error();
    Claimed c = std::move(*claimed);
    const std::string copy_text = "failed to copy image attachment from " + display(source) + " to " + display(c.path);
    if (c.fd < 0) return file_io::system_error(c.error).context(copy_text);

    // The source may have been swapped for a FIFO since the check above: never wait on it.
    auto opened = file_io::open_regular(source, O_RDONLY);
    if (!opened) {
        discard(c);
        return std::move(opened).error().context(copy_text);
    }
    const int in = *opened;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(in, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int err = errno;
            ::close(in);
            discard(c);
            return file_io::system_error(err).context(copy_text);
        }
        if (n == 0) break;
        if (auto w = file_io::write_all(c.fd, std::string_view(buf, static_cast<size_t>(n))); !w) {
            ::close(in);
            discard(c);
            return std::move(w).error().context(copy_text);
        }
    }
    ::close(in);
    if (auto kept = keep(c); !kept) return std::move(kept).error().context(copy_text);
    return vault_relative_path(save_dir, c.path);
}

std::vector<std::filesystem::path> absent_attachment_folders(std::string_view save_dir, std::string_view date) {
    std::vector<std::filesystem::path> chain;
    for (auto folder = attachment_path(save_dir, date, "000000", "png").parent_path(); !folder.empty();
         folder = folder.parent_path()) {
        struct stat st {};
        if (::lstat(folder.c_str(), &st) == 0) break;
        chain.insert(chain.begin(), folder);
        if (folder == folder.parent_path()) break;
    }
    return chain;
}

void remove_attachment(std::string_view save_dir, std::string_view relative,
                       const std::vector<std::filesystem::path>& created_folders) {
    ::unlink((std::filesystem::path(save_dir) / std::filesystem::path(relative)).c_str());
    for (auto it = created_folders.rbegin(); it != created_folders.rend(); ++it) {
        if (::rmdir(it->c_str()) != 0) break;  // not empty: another capture uses it
    }
}

std::string vault_relative_path(std::string_view save_dir, const std::filesystem::path& file) {
    std::string rel;
    if (save_dir.empty()) {
        rel = file.generic_string();
    } else {
        const std::filesystem::path base(save_dir);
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
            rel = r.generic_string();
        } else {
            rel = file.string();
        }
    }
    for (char& ch : rel) {
        if (ch == '\\') ch = '/';
    }
    return text::to_valid_utf8(rel);
}

}  // namespace fennick
