/*
 * Decodes PNG bytes with libspng into 8-bit RGBA, keeping the header fields png_header read; rgba
 * stays empty when the size query or the decoding fails.
 */
#include <spng.h>

#include "png_decoding/png_decoding.hpp"

namespace fennick::testing {

DecodedPng decode_png(const std::string& bytes) {
    DecodedPng d = png_header(bytes);
    spng_ctx* ctx = spng_ctx_new(0);
    spng_set_png_buffer(ctx, bytes.data(), bytes.size());
    size_t size = 0;
    if (spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &size) == 0) {
        d.rgba.resize(size);
        if (spng_decode_image(ctx, d.rgba.data(), size, SPNG_FMT_RGBA8, 0) != 0) d.rgba.clear();
    }
    spng_ctx_free(ctx);
    return d;
}

}  // namespace fennick::testing
