/*
 * Converts between Unicode characters and Windows-1252 codes. Codes below 128 and from 160 to 255
 * are the same numbers in both, and the table covers 128 to 159.
 */
#include "logic/codepage.h"

namespace brevanta::window {

namespace {

// Codes 128 to 159 of the characters beyond Latin-1; zero where the page has none.
constexpr char16_t kHighCodes[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

} // namespace

int windows1252Code(QChar character)
{
    const char16_t unit = character.unicode();
    if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF))
        return unit;
    for (int offset = 0; offset < 32; ++offset) {
        // A zero entry stands for the code's own unit, so that code maps to itself in both
        // directions. A character outside both ranges that matches no entry gives -1.
        const char16_t mapped = kHighCodes[offset] != 0 ? kHighCodes[offset] : char16_t(0x80 + offset);
        if (unit == mapped)
            return 0x80 + offset;
    }
    return -1;
}

QChar windows1252Character(int code)
{
    if (code >= 0x80 && code < 0xA0 && kHighCodes[code - 0x80] != 0)
        return QChar(kHighCodes[code - 0x80]);
    // Outside 128 to 159, or at a zero entry, the code passes through as the same unit, so 65
    // gives 'A'.
    return QChar(char16_t(code));
}

} // namespace brevanta::window
