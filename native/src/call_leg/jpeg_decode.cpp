/*
 * Turns JPEG bytes into tightly packed RGBA rows through libjpeg, which reports failure by
 * callback, not by return value. decode_jpeg_rgba runs read_header, sizes the pixel vector from
 * the result, then runs read_pixels on the same DecoderRun. The callbacks record a Refusal in that
 * run and long-jump to the pass in progress, which destroys the decompressor and returns false.
 * refusal_text then turns the record into the error text.
 */
#include "call_leg/jpeg_decode.hpp"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

namespace halvoren::call_leg {

namespace {

enum class Refusal { none, libjpeg, too_large, too_many_scans };

struct DecoderErrors {
    // Must stay the first member: libjpeg hands back only a pointer to this base, and errors_of
    // casts it to the whole struct.
    jpeg_error_mgr base;
    jpeg_progress_mgr progress;
    std::jmp_buf jump;
    Refusal refusal = Refusal::none;
    char message[JMSG_LENGTH_MAX] = {};
};

DecoderErrors& errors_of(j_common_ptr info) { return *reinterpret_cast<DecoderErrors*>(info->err); }

[[noreturn]] void refuse(j_common_ptr info, Refusal why) {
    auto& errors = errors_of(info);
    errors.refusal = why;
    if (why == Refusal::libjpeg) info->err->format_message(info, errors.message);
    std::longjmp(errors.jump, 1);
}

[[noreturn]] void on_error(j_common_ptr info) { refuse(info, Refusal::libjpeg); }

// Level -1 is a warning about corrupt data: strict decoding refuses the image there.
void on_message(j_common_ptr info, int level) {
    if (level < 0) refuse(info, Refusal::libjpeg);
}

void on_progress(j_common_ptr info) {
    auto* decoder = reinterpret_cast<j_decompress_ptr>(info);
    // With the limit at 100, scan 100 still passes and scan 101 stops the decode.
    if (decoder->input_scan_number > max_decoded_scans) refuse(info, Refusal::too_many_scans);
}

struct DecoderRun {
    jpeg_decompress_struct info;
    DecoderErrors errors;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// Two passes over the same run: the header (so the caller can size the pixels), then the
// scanlines into `pixels`. Only C objects live across setjmp.
bool read_header(DecoderRun& run, const std::uint8_t* data, std::size_t size) {
    run.info.err = jpeg_std_error(&run.errors.base);
    run.errors.base.error_exit = on_error;
    run.errors.base.emit_message = on_message;
    run.errors.progress.progress_monitor = on_progress;
    if (setjmp(run.errors.jump)) {
        jpeg_destroy_decompress(&run.info);
        return false;
    }
    jpeg_create_decompress(&run.info);
    // Set only after creation, because jpeg_create_decompress clears the struct apart from its err
    // and client_data.
    run.info.progress = &run.errors.progress;
    jpeg_mem_src(&run.info, data, static_cast<unsigned long>(size));
    jpeg_read_header(&run.info, TRUE);
    // Checked before jpeg_start_decompress, which allocates working memory according to the image
    // size.
    if (run.info.image_width > max_decoded_side || run.info.image_height > max_decoded_side) {
        refuse(reinterpret_cast<j_common_ptr>(&run.info), Refusal::too_large);
    }
    run.info.out_color_space = JCS_EXT_RGBA;
    jpeg_start_decompress(&run.info);
    run.width = run.info.output_width;
    run.height = run.info.output_height;
    return true;
}

bool read_pixels(DecoderRun& run, std::uint8_t* pixels) {
    // The jump target set in read_header ended when that function returned, so this pass needs its
    // own before any libjpeg call.
    if (setjmp(run.errors.jump)) {
        jpeg_destroy_decompress(&run.info);
        return false;
    }
    const std::size_t stride = std::size_t{run.width} * 4;
    while (run.info.output_scanline < run.info.output_height) {
        JSAMPROW row = pixels + stride * run.info.output_scanline;
        jpeg_read_scanlines(&run.info, &row, 1);
    }
    jpeg_finish_decompress(&run.info);
    jpeg_destroy_decompress(&run.info);
    return true;
}

std::string refusal_text(const DecoderErrors& errors) {
    switch (errors.refusal) {
        case Refusal::too_large: return "JPEG image is wider or taller than 16384 pixels";
        case Refusal::too_many_scans: return "JPEG image has more than 100 scans";
        case Refusal::libjpeg:
        case Refusal::none: break;
    }
    return errors.message;
}

}  // namespace

std::expected<RgbaImage, std::string> decode_jpeg_rgba(std::span<const std::uint8_t> jpeg) {
    DecoderRun run{};
    if (!read_header(run, jpeg.data(), jpeg.size())) return std::unexpected(refusal_text(run.errors));
    RgbaImage image;
    image.width = run.width;
    image.height = run.height;
    if (image.width == 0 || image.height == 0) {
        // read_header leaves the decompressor alive on success, and read_pixels, which would
        // destroy it, is skipped here.
        jpeg_destroy_decompress(&run.info);
        return image;
    }
    // At the size limit this is 16384 x 4 x 16384 bytes, exactly 1 GiB.
    image.pixels.assign(std::size_t{image.width} * 4 * image.height, 0);
    if (!read_pixels(run, image.pixels.data())) return std::unexpected(refusal_text(run.errors));
    return image;
}

}  // namespace halvoren::call_leg
