#pragma once

#include "util/refusal.h"

#include <QByteArray>
#include <QString>

namespace brevanta {

// A file's name or path as the system gives it. On Linux it is bytes, which need not be UTF-8:
// such a name decodes lossily (a bad byte becomes U+FFFD) and its text then names another
// file, or none; it is refused, never converted under another file's name. On Windows it is
// UTF-16, which the program holds exactly: its bytes are then its UTF-8, and it is always exact.
class SystemName final
{
public:
    SystemName() = default;
    static SystemName fromBytes(QByteArray bytes);
    // A name the program holds as text: exact, whatever the system.
    static SystemName fromText(QString text);

    // As the system holds it (on Windows the UTF-8 of its text).
    const QByteArray &bytes() const { return m_bytes; }
    // Decoded; lossy when the name is not exact.
    const QString &text() const { return m_text; }
    // True when the text names this file and no other: the bytes are valid UTF-8.
    bool isExact() const { return m_exact; }
    // As messages show it: an exact name's text; else valid UTF-8 decoded and every other byte
    // as "\xFF", so it never reads as another file's.
    QString shown() const;
    // Why a name that is not exact is refused, naming its first bad byte and where it stands:
    // "Its name is not valid UTF-8 (byte 0xFF at byte 2), so it cannot be named exactly; rename it."
    // None for an exact name.
    Refusal refusal() const;

    // By bytes: the same order on every run and every machine.
    friend bool operator==(const SystemName &a, const SystemName &b) { return a.m_bytes == b.m_bytes; }
    friend bool operator<(const SystemName &a, const SystemName &b) { return a.m_bytes < b.m_bytes; }

private:
    QByteArray m_bytes;
    QString m_text;
    bool m_exact = true;
};

} // namespace brevanta
