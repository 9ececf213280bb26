#pragma once
// The one rule that fits a picture into a maximum size, shared by tiles and local video sources.
#include <cstdint>

namespace halvoren::call_leg {

struct Size {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

// min(W / w, H / h) in double precision; W / w alone when H / h is not a number.
double fit_scale(Size picture, Size max);

// The sides a picture gets: unchanged when scale >= 1 (never enlarged, odd sides kept);
// otherwise each side truncated, made even, and at least 2.
Size fit_size(Size picture, Size max);

// One side scaled: truncated toward zero into int32 (saturating, NaN gives 0), lowest bit
// cleared, and 2 when that leaves less than 3.
std::uint32_t scaled_side(std::uint32_t side, double scale);

}  // namespace halvoren::call_leg
