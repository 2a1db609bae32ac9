#pragma once

#include <QByteArrayView>
#include <QString>

namespace brevanta {

// File names on POSIX are bytes and the program holds them as text. A name that is not valid
// UTF-8 decodes lossily (a bad byte becomes U+FFFD) and the text then names another file, or
// none; such a name is refused, never converted under another file's name.

// True when the native name decodes to text that encodes back to the same bytes.
bool isFaithfulName(QByteArrayView native);

// Why such a name is refused, naming the first bad byte and where it stands:
// "Its name is not valid UTF-8 (byte 0xFF at byte 2), so it cannot be named exactly; rename it."
// Empty for a faithful name.
QString unfaithfulNameReason(QByteArrayView native);

// A native name or path as messages show it: valid UTF-8 decoded, every other byte as "\xFF",
// so a name that is not valid UTF-8 never reads as another file's.
QString escapedName(QByteArrayView native);

} // namespace brevanta
