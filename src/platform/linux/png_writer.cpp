// PNG through libspng, in chunks of 8 KiB.
#include "platform/png_writer.hpp"

#include <algorithm>
#include <memory>
#include <optional>

#include <spng.h>

namespace fennick::platform {
namespace {

// libspng's writes, whatever their size, are regrouped into sink calls of exactly this many bytes,
// except the last.
constexpr size_t PNG_BUFFER_SIZE = 8192;

// Sits between libspng's write callback and the sink. It keeps the sink's own failure, so
// write_png can return that failure instead of libspng's generic I/O error. It holds the sink by
// reference and lives only inside write_png.
struct Buffered {
    const PngSink& sink;
    std::string buffer;
    std::optional<Error> error;  // the sink's

    bool flush() {
        if (buffer.empty()) return true;
        // On failure the buffer keeps its bytes, and error records the sink's reason for write_png
        // to return.
        if (auto w = sink(buffer); !w) {
            error = std::move(w).error();
            return false;
        }
        buffer.clear();
        return true;
    }
};

int png_write(spng_ctx*, void* user, void* src, size_t length) {
    auto* out = static_cast<Buffered*>(user);
    const char* bytes = static_cast<const char*>(src);
    while (length > 0) {
        // Example: with 5000 bytes buffered, a 10000-byte write takes 3192 to fill the buffer to
        // 8192 and flushes it. The remaining 6808 bytes then go into the emptied buffer.
        const size_t take = std::min(length, PNG_BUFFER_SIZE - out->buffer.size());
        out->buffer.append(bytes, take);
        bytes += take;
        length -= take;
        // SPNG_IO_ERROR stops libspng's encoding; failed() then turns it back into the sink's
        // error.
        if (out->buffer.size() == PNG_BUFFER_SIZE && !out->flush()) return SPNG_IO_ERROR;
    }
    return 0;
}

struct ContextFree {
    void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};

}  // namespace

// stage is set to header before the stream and header are set up, and to data before the pixels
// are encoded, so after a failure it tells which phase failed. It is written unconditionally, so
// it must not be null.
Result<void> write_png(const std::string& rgba, std::uint32_t width, std::uint32_t height, const PngSink& sink,
                       PngStage* stage) {
    *stage = PngStage::header;
    Buffered out{sink, {}, std::nullopt};
    out.buffer.reserve(PNG_BUFFER_SIZE);
    const std::unique_ptr<spng_ctx, ContextFree> ctx(spng_ctx_new(SPNG_CTX_ENCODER));
    if (!ctx) return Error::make("out of memory");
    const auto failed = [&](int ret) -> Result<void> {
        // An I/O error that the sink caused reports the sink's message; any other code is worded
        // by spng_strerror.
        if (ret == SPNG_IO_ERROR && out.error) return std::move(*out.error);
        return Error::make(spng_strerror(ret));
    };

    spng_ihdr ihdr{};
    ihdr.width = width;
    ihdr.height = height;
    ihdr.bit_depth = 8;
    ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
    // Each step runs only while the previous one returned 0, so the first non-zero code is the one
    // reported.
    int ret = spng_set_png_stream(ctx.get(), png_write, &out);
    if (ret == 0) ret = spng_set_ihdr(ctx.get(), &ihdr);
    if (ret == 0) ret = spng_encode_chunks(ctx.get());
    if (ret != 0) return failed(ret);

    *stage = PngStage::data;
    ret = spng_encode_image(ctx.get(), rgba.data(), rgba.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
    if (ret != 0) return failed(ret);
    // Finalizing leaves the last partial chunk in the buffer; without this flush the end of the
    // PNG would never reach the sink.
    if (!out.flush()) return std::move(*out.error);
    return {};
}

}  // namespace fennick::platform
