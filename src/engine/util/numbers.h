#pragma once

#include <cmath>

namespace brevanta {

// Rounds to the nearest integer, ties to the even one (2.5 gives 2, 3.5 gives 4), the rule
// the progress arithmetic is defined with.
inline double roundHalfEven(double value)
{
    const double floor = std::floor(value);
    const double diff = value - floor;
    if (diff < 0.5)
        return floor;
    if (diff > 0.5)
        return floor + 1.0;
    return std::fmod(floor, 2.0) == 0.0 ? floor : floor + 1.0;
}

// The window design is measured in twips, at 15 twips to the pixel.
constexpr int twipsToPixels(int twips)
{
    return (twips * 2 + 15) / 30; // nearest pixel, for the non-negative sizes of the design
}

} // namespace brevanta
