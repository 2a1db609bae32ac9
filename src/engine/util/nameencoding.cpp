#include "util/nameencoding.h"

#include <algorithm>

namespace brevanta {

namespace {

// How many bytes the sequence a lead byte starts should take; 1 also for a byte that starts
// none, which the validity check then refuses.
qsizetype sequenceLength(uchar lead)
{
    if (lead >= 0xF0)
        return 4;
    if (lead >= 0xE0)
        return 3;
    if (lead >= 0xC0)
        return 2;
    return 1;
}

// The byte offset of the first sequence that breaks UTF-8 (cut short, overlong, a surrogate,
// past Unicode), or -1. Only asked once the whole name failed the check.
qsizetype firstBadByte(QByteArrayView native)
{
    for (qsizetype i = 0; i < native.size();) {
        const qsizetype length = std::min(sequenceLength(uchar(native[i])), native.size() - i);
        if (!native.sliced(i, length).isValidUtf8())
            return i;
        i += length;
    }
    return -1;
}

// "FF" for the byte 0xFF.
QString hexByte(uchar byte)
{
    return QString::number(byte, 16).toUpper().rightJustified(2, QLatin1Char('0'));
}

} // namespace

bool isFaithfulName(QByteArrayView native)
{
    return native.isValidUtf8();
}

QString unfaithfulNameReason(QByteArrayView native)
{
    if (native.isValidUtf8())
        return {};
    const qsizetype bad = firstBadByte(native);
    const QString byte = hexByte(uchar(native[bad]));
    return QStringLiteral(
               "Its name is not valid UTF-8 (byte 0x%1 at byte %2), so it cannot be named exactly; rename it.")
        .arg(byte)
        .arg(bad + 1);
}

QString escapedName(QByteArrayView native)
{
    QString text;
    qsizetype i = 0;
    while (i < native.size()) {
        qsizetype length = 1;
        while (length <= 4 && i + length <= native.size() && !isFaithfulName(native.sliced(i, length)))
            ++length;
        if (length <= 4 && i + length <= native.size()) {
            text += QString::fromUtf8(native.sliced(i, length));
            i += length;
        } else {
            text += QStringLiteral("\\x") + hexByte(uchar(native[i]));
            ++i;
        }
    }
    return text;
}

} // namespace brevanta
