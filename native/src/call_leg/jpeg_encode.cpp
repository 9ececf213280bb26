/*
 * Compresses pictures to JPEG in memory with libjpeg. encode_jpeg takes the I420 form of a buffer,
 * shrinks it if it exceeds the limit, converts it to RGBA with libyuv and passes it to
 * append_rgba_jpeg. That function checks the layout, builds a table of row pointers and has
 * compress fill a buffer allocated by libjpeg, which is then copied behind whatever the output
 * vector already holds.
 */
#include "call_leg/jpeg_encode.hpp"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>
#include <libyuv/convert_argb.h>

namespace halvoren::call_leg {

namespace {

// libjpeg reports fatal errors through error_exit; it jumps back here instead of exiting.
// Only C objects live between setjmp and the jump, so no destructor is skipped.
struct EncoderErrors {
    // Has to be first, since jump_out receives only a pointer to this base and casts it to
    // EncoderErrors.
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

[[noreturn]] void jump_out(j_common_ptr info) {
    std::longjmp(reinterpret_cast<EncoderErrors*>(info->err)->jump, 1);
}

struct EncoderRun {
    jpeg_compress_struct info;
    EncoderErrors errors;
    unsigned char* output = nullptr;
    unsigned long output_size = 0;
};

// Returns true on success; `run.output` is malloc'd by libjpeg and freed by the caller.
bool compress(EncoderRun& run, JSAMPROW* rows, std::uint32_t width, std::uint32_t height,
              std::uint8_t quality) {
    run.info.err = jpeg_std_error(&run.errors.base);
    run.errors.base.error_exit = jump_out;
    if (setjmp(run.errors.jump)) {
        jpeg_destroy_compress(&run.info);
        return false;
    }
    jpeg_create_compress(&run.info);
    jpeg_mem_dest(&run.info, &run.output, &run.output_size);
    run.info.image_width = width;
    run.info.image_height = height;
    run.info.input_components = 4;
    run.info.in_color_space = JCS_EXT_RGBA;
    // The defaults depend on in_color_space, so that is set before; quality and sampling come
    // after, because this call would overwrite them.
    jpeg_set_defaults(&run.info);
    jpeg_set_quality(&run.info, quality, TRUE);
    // Luma factor 2 against the default chroma factor 1 halves chroma both ways: quality 89 gives
    // 4:2:0, while 90 gives luma factor 1 and full-size chroma.
    const int luma_factor = quality < 90 ? 2 : 1;
    run.info.comp_info[0].h_samp_factor = luma_factor;
    run.info.comp_info[0].v_samp_factor = luma_factor;
    jpeg_start_compress(&run.info, TRUE);
    // jpeg_write_scanlines may take fewer rows than offered; next_scanline counts those taken, so
    // each turn offers the rest.
    while (run.info.next_scanline < run.info.image_height) {
        jpeg_write_scanlines(&run.info, rows + run.info.next_scanline,
                             run.info.image_height - run.info.next_scanline);
    }
    jpeg_finish_compress(&run.info);
    jpeg_destroy_compress(&run.info);
    return true;
}

}  // namespace

bool append_rgba_jpeg(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height,
                      std::size_t stride, std::uint8_t quality, std::vector<std::uint8_t>& out) {
    // The last row may lack its padding: width 2, height 3 and stride 12 need 12 x 2 + 8 = 32
    // bytes, not 36. Height 0 is refused first, as height - 1 would wrap around.
    if (width == 0 || height == 0 || stride < std::size_t{width} * 4 ||
        rgba.size() < stride * (height - 1) + std::size_t{width} * 4) {
        return false;
    }
    std::vector<JSAMPROW> rows(height);
    for (std::uint32_t row = 0; row < height; ++row) {
        rows[row] = const_cast<JSAMPROW>(rgba.data() + stride * row);
    }
    EncoderRun run{};
    const bool ok = compress(run, rows.data(), width, height, quality);
    if (ok) out.insert(out.end(), run.output, run.output + run.output_size);
    std::free(run.output);
    return ok;
}

std::optional<std::vector<std::uint8_t>> encode_jpeg(const VideoBuffer& buffer,
                                                     std::vector<std::uint8_t> prefix, Size max,
                                                     std::uint8_t quality) {
    const Size original{buffer.width(), buffer.height()};
    if (original.width == 0 || original.height == 0) return std::nullopt;
    auto picture = buffer.to_i420();
    // Only a scale below 1.0 resizes, so a picture that already fits is never enlarged.
    if (fit_scale(original, max) < 1.0) picture = scale_i420(*picture, fit_size(original, max));

    const std::uint32_t width = picture->width();
    const std::uint32_t height = picture->height();
    const std::size_t stride = std::size_t{width} * 4;
    std::vector<std::uint8_t> rgba(stride * height);
    const auto& p = picture->planes();
    // libyuv names formats by the little-endian word: its "ABGR" is the bytes R, G, B, A.
    libyuv::I420ToABGR(p.y, p.stride_y, p.u, p.stride_u, p.v, p.stride_v, rgba.data(),
                       static_cast<int>(stride), static_cast<int>(width), static_cast<int>(height));
    if (!append_rgba_jpeg(rgba, width, height, stride, quality, prefix)) return std::nullopt;
    return prefix;
}

}  // namespace halvoren::call_leg
