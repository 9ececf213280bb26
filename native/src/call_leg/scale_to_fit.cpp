/*
 * Shrinks a picture to fit a maximum size, keeping its proportions up to the rounding of each side
 * to an even number.
 */
#include "call_leg/scale_to_fit.hpp"

#include <cmath>
#include <limits>

namespace halvoren::call_leg {

double fit_scale(Size picture, Size max) {
    const double by_width = static_cast<double>(max.width) / static_cast<double>(picture.width);
    const double by_height = static_cast<double>(max.height) / static_cast<double>(picture.height);
    // NaN comes from 0 / 0, a picture and a maximum both of height 0.
    if (std::isnan(by_height)) return by_width;
    return by_height < by_width ? by_height : by_width;
}

std::uint32_t scaled_side(std::uint32_t side, double scale) {
    const double exact = static_cast<double>(side) * scale;
    std::int32_t truncated = 0;
    if (std::isnan(exact)) {
        truncated = 0;
    } else if (exact >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
        truncated = std::numeric_limits<std::int32_t>::max();
    } else if (exact <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) {
        truncated = std::numeric_limits<std::int32_t>::min();
    } else {
        truncated = static_cast<std::int32_t>(exact);
    }
    truncated &= ~std::int32_t{1};
    // The value is even by now, so this raises 0 and negatives to 2.
    if (truncated < 3) truncated = 2;
    return static_cast<std::uint32_t>(truncated);
}

Size fit_size(Size picture, Size max) {
    // 100x50 into 50x50 gives min(0.5, 1.0) = 0.5, so 50x25 and, made even, 50x24.
    const double scale = fit_scale(picture, max);
    if (scale >= 1.0) return picture;
    return {scaled_side(picture.width, scale), scaled_side(picture.height, scale)};
}

}  // namespace halvoren::call_leg
