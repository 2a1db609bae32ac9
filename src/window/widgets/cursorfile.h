#pragma once

#include <QImage>
#include <QPoint>

#include <optional>

class QByteArray;
class QCursor;
class QString;

namespace brevanta::window {

// One picture of a Windows cursor file and the point of it that clicks.
struct CursorImage
{
    QImage image; // ARGB32, transparency from the file's alpha or its AND mask
    QPoint hotSpot;
};

// Reads a Windows cursor file (icon container of type 2; bitmap or PNG pictures of 1, 4, 8,
// 24 or 32 bits). Of several pictures it takes the one nearest the usual 32 pixels. Anything
// malformed (cut short, sizes or offsets that lie, a hot spot off the picture) gives nothing.
// Decoded here, not by Qt's ICO reader: that takes cursor files but gives no hot spot, and (as
// of Qt 6.4) ignores the AND mask of 16- to 32-bit pictures (a 32-bit one without alpha comes
// out clear), draws inverting pixels clear or in their own colour, and accepts a picture whose
// header contradicts its entry, its size or its depth, or is compressed.
std::optional<CursorImage> readCursorFile(const QByteArray &bytes);
std::optional<CursorImage> loadCursorFile(const QString &path);

// Needs a running QGuiApplication, as every pointer does.
QCursor cursorFromImage(const CursorImage &cursor);
std::optional<QCursor> loadCursor(const QString &path);

} // namespace brevanta::window
