/*
 * Turns any requested number into the bar's shown value, rounding first and then holding it within
 * the given bounds.
 */
#include "platform/progressdisplay.h"

#include "util/numbers.h"

#include <algorithm>
#include <cmath>

namespace brevanta {

std::optional<int> heldProgressValue(double value, int minimum, int maximum)
{
    if (std::isnan(value))
        return std::nullopt;
    // For example, 150.7 rounds to 151 and is then held at 100; clamping happens before the cast
    // to int.
    return static_cast<int>(std::clamp(roundHalfEven(value), double(minimum), double(maximum)));
}

} // namespace brevanta
