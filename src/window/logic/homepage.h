#pragma once

#include <QRandomGenerator>
#include <QString>

namespace brevanta::window {

// The product's home page, opened now and then at start-up.
inline const QString kHomePageAddress = QStringLiteral("https://www.brevanta.example/");

// Draws fractions r with 0 <= r < 1.
class RandomSource
{
public:
    virtual ~RandomSource() = default;
    virtual double nextFraction() = 0;
};

// The real draw: a generator seeded from the time of day (seconds since midnight, with
// fractions), as the program has always seeded it.
class TimeSeededRandom final : public RandomSource
{
public:
    TimeSeededRandom();
    double nextFraction() override;

private:
    QRandomGenerator m_generator;
};

// Opens an address in the user's browser; false when it could not be opened.
class AddressOpener
{
public:
    virtual ~AddressOpener() = default;
    virtual bool openAddress(const QString &address) = 0;
};

// The number from 1 to 100 a fraction gives: the whole part of r times 100, plus 1.
int homePageNumber(double fraction);

// Opens the home page when the drawn number is 7, one start in a hundred. Throws Failure when
// the address could not be opened.
void openHomePageAtRandom(RandomSource &random, AddressOpener &opener);

} // namespace brevanta::window
