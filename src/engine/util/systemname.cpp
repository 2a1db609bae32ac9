#include "util/systemname.h"

#include <QStringDecoder>

#include <algorithm>
#include <utility>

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

// Qt's plain decoding drops a byte-order mark at the start, and the text would then name
// another file: a name's every character is kept.
QString decoded(QByteArrayView bytes)
{
    if (!bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes); // the common case, on Qt's fast path
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    return decoder.decode(bytes);
}

} // namespace

SystemName SystemName::fromBytes(QByteArray bytes)
{
    SystemName name;
    name.m_text = decoded(bytes);
    name.m_exact = bytes.isValidUtf8();
    name.m_bytes = std::move(bytes);
    return name;
}

SystemName SystemName::fromText(QString text)
{
    SystemName name;
    name.m_bytes = text.toUtf8();
    name.m_text = std::move(text);
    return name;
}

QString SystemName::shown() const
{
    if (m_exact)
        return m_text;
    const QByteArrayView bytes(m_bytes);
    QString text;
    qsizetype i = 0;
    while (i < bytes.size()) {
        qsizetype length = 1;
        while (length <= 4 && i + length <= bytes.size() && !bytes.sliced(i, length).isValidUtf8())
            ++length;
        if (length <= 4 && i + length <= bytes.size()) {
            text += decoded(bytes.sliced(i, length));
            i += length;
        } else {
            text += QStringLiteral("\\x") + hexByte(uchar(bytes[i]));
            ++i;
        }
    }
    return text;
}

Refusal SystemName::refusal() const
{
    if (m_exact)
        return {};
    const qsizetype bad = firstBadByte(m_bytes);
    return Refusal(
        QStringLiteral("Its name is not valid UTF-8 (byte 0x%1 at byte %2), so it cannot be named exactly; rename it.")
            .arg(hexByte(uchar(m_bytes[bad])))
            .arg(bad + 1));
}

} // namespace brevanta
