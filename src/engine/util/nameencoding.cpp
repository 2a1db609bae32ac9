#include "util/nameencoding.h"

namespace brevanta {

namespace {

// The byte offset of the first byte that breaks UTF-8, or -1.
qsizetype firstBadByte(QByteArrayView native)
{
    qsizetype i = 0;
    const qsizetype n = native.size();
    while (i < n) {
        const auto lead = uchar(native[i]);
        qsizetype length = 0;
        char32_t least = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        }
        if ((lead & 0xE0) == 0xC0) {
            length = 2;
            least = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            least = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            least = 0x10000;
        } else {
            return i;
        }
        if (i + length > n)
            return i;
        char32_t value = lead & (0x7F >> length);
        for (qsizetype k = 1; k < length; ++k) {
            const auto next = uchar(native[i + k]);
            if ((next & 0xC0) != 0x80)
                return i;
            value = (value << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and values past Unicode decode lossily too.
        if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
            return i;
        i += length;
    }
    return -1;
}

} // namespace

bool isFaithfulName(QByteArrayView native)
{
    return firstBadByte(native) < 0;
}

QString unfaithfulNameReason(QByteArrayView native)
{
    const qsizetype bad = firstBadByte(native);
    if (bad < 0)
        return {};
    const QString byte = QString::number(uchar(native[bad]), 16).toUpper().rightJustified(2, QLatin1Char('0'));
    return QStringLiteral("Its name is not valid UTF-8 (byte 0x%1 at byte %2), so it cannot be named exactly; rename it.")
        .arg(byte)
        .arg(bad + 1);
}

} // namespace brevanta
