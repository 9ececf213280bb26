/*
 * Reads just enough of an MP4 file to describe it to tests: its top-level boxes, durations, track
 * handlers and the format of its first sound track. parse_boxes splits one level into boxes, child
 * and descend use it to walk down by name, and summarize_mp4 gathers the fields found there.
 * Payloads are views into the caller's bytes, which must outlive the boxes.
 */
#include "mp4_boxes.hpp"

#include <optional>

namespace halvoren::voice_note::testing {

namespace {

using Bytes = std::span<const std::uint8_t>;

// Reads a big-endian number of width bytes, at most 8. It does no bounds check, so callers test
// the size first.
std::uint64_t be(Bytes b, std::size_t at, std::size_t width) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < width; ++i) v = (v << 8) | b[at + i];
    return v;
}

// Returns the first box of that type; a payload that does not parse looks the same as a missing
// box.
std::optional<Box> child(Bytes payload, const std::string& type) {
    auto boxes = parse_boxes(payload);
    if (!boxes) return std::nullopt;
    for (const auto& box : *boxes) {
        if (box.type == type) return box;
    }
    return std::nullopt;
}

std::optional<Box> descend(Bytes payload, std::initializer_list<const char*> path) {
    std::optional<Box> at;
    for (const char* type : path) {
        // The first step searches the given payload, later steps the box found before.
        at = child(at ? at->payload : payload, type);
        if (!at) return std::nullopt;
    }
    return at;
}

// mvhd and mdhd share this layout: version 1 widens the times and the duration.
std::optional<double> header_seconds(Bytes p) {
    if (p.size() < 20) return std::nullopt;
    bool wide = p[0] == 1;
    if (wide && p.size() < 32) return std::nullopt;
    // After 4 bytes of version and flags come two times of 4 or 8 bytes each, putting the
    // timescale at 12 or 20.
    std::uint64_t timescale = wide ? be(p, 20, 4) : be(p, 12, 4);
    std::uint64_t duration = wide ? be(p, 24, 8) : be(p, 16, 4);
    if (timescale == 0) return std::nullopt;
    return static_cast<double>(duration) / static_cast<double>(timescale);
}

// The MPEG-4 descriptor's tag byte is followed by a length of up to four 7-bit bytes.
std::size_t skip_descriptor_header(Bytes p, std::size_t at) {
    at += 1;
    for (int i = 0; i < 4 && at < p.size(); ++i) {
        // A clear top bit marks the last length byte: for 80 80 80 22 all four are skipped, for 22
        // just one.
        if ((p[at++] & 0x80) == 0) break;
    }
    return at;
}

// Walks from the ES descriptor (tag 3) to the decoder configuration (tag 4), whose first byte is
// the object type. Returns 0 when the layout does not fit.
std::uint8_t esds_object_type(Bytes esds) {
    std::size_t at = 4;  // version and flags
    if (at >= esds.size() || esds[at] != 0x03) return 0;
    at = skip_descriptor_header(esds, at);
    if (at + 3 > esds.size()) return 0;
    std::uint8_t flags = esds[at + 2];
    at += 3;  // ES_ID, flags
    // Optional fields shift what follows: 0x80 adds a 2-byte id, 0x40 a length-prefixed URL, 0x20
    // another 2-byte id.
    if (flags & 0x80) at += 2;
    if (flags & 0x40) {
        if (at >= esds.size()) return 0;
        at += 1 + esds[at];
    }
    if (flags & 0x20) at += 2;
    if (at >= esds.size() || esds[at] != 0x04) return 0;
    at = skip_descriptor_header(esds, at);
    return at < esds.size() ? esds[at] : 0;
}

}  // namespace

std::expected<std::vector<Box>, std::string> parse_boxes(Bytes bytes) {
    std::vector<Box> boxes;
    std::size_t at = 0;
    while (at < bytes.size()) {
        if (bytes.size() - at < 8) return std::unexpected("stray bytes at " + std::to_string(at));
        std::uint64_t size = be(bytes, at, 4);
        std::string type(reinterpret_cast<const char*>(bytes.data() + at + 4), 4);
        std::size_t header = 8;
        // Size 1 means the real size is in the 8 bytes after the type; size 0 means the box runs
        // to the end.
        if (size == 1) {
            if (bytes.size() - at < 16) return std::unexpected("short large box " + type);
            size = be(bytes, at + 8, 8);
            header = 16;
        } else if (size == 0) {
            size = bytes.size() - at;
        }
        // Comparing with the remaining bytes avoids adding a huge 64-bit size to at. The lower
        // bound also guarantees that the loop advances.
        if (size < header || size > bytes.size() - at) return std::unexpected("box " + type + " overruns");
        boxes.push_back({type, bytes.subspan(at + header, size - header)});
        at += size;
    }
    return boxes;
}

std::expected<Mp4Summary, std::string> summarize_mp4(Bytes bytes) {
    auto top = parse_boxes(bytes);
    if (!top) return std::unexpected(top.error());
    Mp4Summary summary;
    std::optional<Box> moov;
    for (const auto& box : *top) {
        summary.top_level.push_back(box.type);
        if (box.type == "moov") moov = box;
    }
    if (!moov) return std::unexpected(std::string("no moov"));
    auto mvhd = child(moov->payload, "mvhd");
    if (!mvhd) return std::unexpected(std::string("no mvhd"));
    summary.movie_seconds = header_seconds(mvhd->payload).value_or(-1);

    // No check is needed before use: finding mvhd already required this same payload to parse.
    auto inside = parse_boxes(moov->payload);
    for (const auto& trak : *inside) {
        if (trak.type != "trak") continue;
        auto hdlr = descend(trak.payload, {"mdia", "hdlr"});
        if (!hdlr || hdlr->payload.size() < 12) return std::unexpected(std::string("track without handler"));
        std::string handler(reinterpret_cast<const char*>(hdlr->payload.data() + 8), 4);
        summary.handlers.push_back(handler);
        // Each track's handler is listed, but only the first sound track is described; a filled
        // sample_entry marks it as done.
        if (handler != "soun" || !summary.sample_entry.empty()) continue;

        if (auto mdhd = descend(trak.payload, {"mdia", "mdhd"})) {
            summary.track_seconds = header_seconds(mdhd->payload).value_or(-1);
        }
        auto stbl = descend(trak.payload, {"mdia", "minf", "stbl"});
        if (!stbl) return std::unexpected(std::string("sound track without sample table"));
        if (auto stsz = child(stbl->payload, "stsz"); stsz && stsz->payload.size() >= 12) {
            summary.sample_count = static_cast<std::uint32_t>(be(stsz->payload, 8, 4));
        }
        auto stsd = child(stbl->payload, "stsd");
        if (!stsd || stsd->payload.size() < 8) return std::unexpected(std::string("no sample description"));
        // Skips version, flags and the entry count, 4 bytes each for the first two together and
        // for the count.
        auto entries = parse_boxes(stsd->payload.subspan(8));
        if (!entries || entries->empty()) return std::unexpected(std::string("empty sample description"));
        const Box& entry = entries->front();
        summary.sample_entry = entry.type;
        // An audio sample entry: 28 bytes of fields, then its own boxes.
        if (entry.payload.size() >= 28) {
            summary.channels = static_cast<std::uint16_t>(be(entry.payload, 16, 2));
            // The rate is 16.16 fixed point: 48000 is stored as 0xBB800000, and the shift drops
            // the fraction.
            summary.sample_rate = static_cast<std::uint32_t>(be(entry.payload, 24, 4) >> 16);
            if (auto esds = child(entry.payload.subspan(28), "esds")) {
                summary.object_type = esds_object_type(esds->payload);
            }
        }
    }
    return summary;
}

}  // namespace halvoren::voice_note::testing
