#include "logic/homepage.h"

#include "util/failure.h"

#include <QTime>

#include <algorithm>
#include <cmath>

namespace brevanta::window {

namespace {

constexpr int kHomePageDraw = 7;

} // namespace

// Milliseconds since midnight keep the fractions of the seconds in the seed.
TimeSeededRandom::TimeSeededRandom() : m_generator(static_cast<quint32>(QTime::currentTime().msecsSinceStartOfDay())) {}

double TimeSeededRandom::nextFraction()
{
    return m_generator.generateDouble();
}

int homePageNumber(double fraction)
{
    // A source that strays out of [0, 1) still gives a number from 1 to 100.
    if (!(fraction >= 0.0))
        return 1;
    return std::min(static_cast<int>(std::floor(std::min(fraction, 1.0) * 100.0)), 99) + 1;
}

void openHomePageAtRandom(RandomSource &random, AddressOpener &opener)
{
    if (homePageNumber(random.nextFraction()) != kHomePageDraw)
        return;
    if (!opener.openAddress(kHomePageAddress))
        throw Failure(Failure::FileNotFound);
}

} // namespace brevanta::window
