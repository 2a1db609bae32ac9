#pragma once

#include <QByteArray>
#include <QString>

// The path the encoder runs from: the temporary folder followed by "ffmpeg.exe".
QString EncoderPath();

// Makes the file at the path an executable copy of the bytes. A file already there is used
// only when it is the user's own and its bytes are equal; anything else is replaced (written
// beside it, then renamed over it), so nobody else's program is ever run. Throws Failure when
// the encoder cannot be put in place.
void provisionEncoder(const QByteArray &bytes, const QString &path);
