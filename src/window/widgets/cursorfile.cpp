/*
 * Decodes a Windows cursor file into an ARGB image and a hot spot, and turns that into a pointer.
 * readDirectory checks the file's header and each 16-byte entry against the file's size.
 * readCursorFile picks the entry nearest 32 pixels wide and hands its bytes to decodePng or
 * decodeBitmap, depending on whether they start with the PNG signature. decodeBitmap reads
 * bottom-up rows through BottomUpRows. It takes transparency from a 32-bit picture's alpha when
 * any pixel has some, and from its AND mask otherwise. Any failed check yields nothing.
 */
#include "widgets/cursorfile.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QCursor>
#include <QFile>
#include <QPixmap>
#include <QString>

#include <cstdlib>
#include <vector>

namespace brevanta::window {

namespace {

constexpr int kDirectorySize = 6;
constexpr int kEntrySize = 16;
constexpr quint16 kCursorType = 2;
constexpr int kUsualCursorSize = 32;
// An entry's width or height byte of 0 stands for this side.
constexpr int kMaxSide = 256;
constexpr qint64 kBitmapHeaderSize = 40;
constexpr quint32 kUncompressed = 0;
// Far above any real cursor file (a 256-pixel true-colour picture is 257 KiB), so a huge
// file is not read into memory only to be refused.
constexpr qint64 kMaxFileSize = 16 * 1024 * 1024;
constexpr char kPngSignature[] = "\x89PNG\r\n\x1a\n";

// Little-endian, as the numbers in the file are stored.
quint16 u16(QByteArrayView bytes, qsizetype at)
{
    return quint16(quint8(bytes[at]) | quint8(bytes[at + 1]) << 8);
}

quint32 u32(QByteArrayView bytes, qsizetype at)
{
    return quint32(u16(bytes, at)) | quint32(u16(bytes, at + 2)) << 16;
}

struct Entry
{
    int width;
    int height;
    QPoint hotSpot;
    qint64 size;
    qint64 offset;
};

// Returns the rows' pixels as bits per pixel wide values, top row first; rows are stored
// bottom-up, each padded to four bytes.
class BottomUpRows
{
public:
    BottomUpRows(QByteArrayView bits, int width, int height, int bitsPerPixel)
        : m_bits(bits), m_height(height), m_bitsPerPixel(bitsPerPixel), m_stride(strideOf(width, bitsPerPixel))
    {}

    // Bytes per row, rounded up to whole 32-bit words. Five pixels at 1 bit give 4 bytes; at 24
    // bits they give 15 bytes, rounded up to 16.
    static qint64 strideOf(qint64 width, int bitsPerPixel) { return (width * bitsPerPixel + 31) / 32 * 4; }

    quint32 value(int x, int y) const
    {
        // Row y, counted from the top, lies height - 1 - y rows into the data.
        const qsizetype row = qsizetype(m_height - 1 - y) * m_stride;
        const qint64 bit = qint64(x) * m_bitsPerPixel;
        const quint8 byte = quint8(m_bits[row + bit / 8]);
        if (m_bitsPerPixel < 8)
            return (byte >> (8 - m_bitsPerPixel - bit % 8)) & ((1u << m_bitsPerPixel) - 1);
        return byte; // wider pixels are read byte by byte by the caller
    }

    const char *at(int x, int y) const
    {
        return m_bits.data() + qsizetype(m_height - 1 - y) * m_stride + qsizetype(x) * (m_bitsPerPixel / 8);
    }

private:
    QByteArrayView m_bits;
    int m_height;
    int m_bitsPerPixel;
    qint64 m_stride;
};

std::optional<QImage> decodePng(QByteArrayView data, const Entry &entry)
{
    QImage image;
    // A PNG whose size differs from its entry is refused, just as a bitmap's is.
    if (!image.loadFromData(data, "PNG") || image.width() != entry.width || image.height() != entry.height)
        return std::nullopt;
    return image.convertToFormat(QImage::Format_ARGB32);
}

// A device-independent bitmap as icons and cursors hold it: the header gives twice the
// picture's height because the colour rows are followed by an AND mask of one bit a pixel.
std::optional<QImage> decodeBitmap(QByteArrayView data, const Entry &entry)
{
    if (data.size() < kBitmapHeaderSize)
        return std::nullopt;
    // Header fields sit at fixed offsets: size 0, width 4, height 8, bits per pixel 14,
    // compression 16, colours used 32.
    const qint64 headerSize = u32(data, 0);
    const auto width = qint32(u32(data, 4));
    const auto doubledHeight = qint32(u32(data, 8));
    const int bitsPerPixel = u16(data, 14);
    const quint32 compression = u32(data, 16);
    const qint64 coloursUsed = u32(data, 32);

    if (headerSize < kBitmapHeaderSize || headerSize > data.size())
        return std::nullopt;
    if (width != entry.width || doubledHeight != 2 * entry.height)
        return std::nullopt;
    if (compression != kUncompressed)
        return std::nullopt;
    if (bitsPerPixel != 1 && bitsPerPixel != 4 && bitsPerPixel != 8 && bitsPerPixel != 24 && bitsPerPixel != 32)
        return std::nullopt;
    // Up to 8 bits a palette is read. Its length is the colours used, or 2 to the bits when that
    // is 0, so 4 bits with 0 gives 16 entries. Deeper pictures have none, so any colours-used
    // count refuses them.
    const qint64 maxColours = bitsPerPixel <= 8 ? qint64(1) << bitsPerPixel : 0;
    if (coloursUsed > maxColours)
        return std::nullopt;
    const qint64 paletteSize = bitsPerPixel <= 8 ? (coloursUsed != 0 ? coloursUsed : maxColours) : 0;

    const int height = entry.height;
    // The palette follows the header, the colour rows follow the palette, and the mask follows the
    // colour rows. All of it must lie within the entry's bytes.
    const qint64 paletteAt = headerSize;
    const qint64 coloursAt = paletteAt + 4 * paletteSize;
    const qint64 maskAt = coloursAt + BottomUpRows::strideOf(width, bitsPerPixel) * height;
    const qint64 end = maskAt + BottomUpRows::strideOf(width, 1) * height;
    if (end > data.size())
        return std::nullopt;

    const BottomUpRows colours(data.sliced(coloursAt, maskAt - coloursAt), width, height, bitsPerPixel);
    const BottomUpRows mask(data.sliced(maskAt, end - maskAt), width, height, 1);

    bool hasAlpha = false;
    // A 32-bit picture whose alpha bytes are all 0 counts as having no alpha, and its AND mask is
    // used as for the shallower depths.
    if (bitsPerPixel == 32) {
        for (int y = 0; y < height && !hasAlpha; ++y)
            for (int x = 0; x < width && !hasAlpha; ++x)
                hasAlpha = colours.at(x, y)[3] != 0;
    }

    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            QRgb colour;
            if (bitsPerPixel <= 8) {
                const quint32 index = colours.value(x, y);
                // An index past the palette refuses the whole picture rather than reading beyond
                // it.
                if (index >= paletteSize)
                    return std::nullopt;
                // Palette entries are four bytes in blue, green, red order, as are pixels of 24
                // and 32 bits.
                const char *entryBytes = data.data() + paletteAt + 4 * index;
                colour = qRgb(quint8(entryBytes[2]), quint8(entryBytes[1]), quint8(entryBytes[0]));
            } else {
                const char *p = colours.at(x, y);
                colour = qRgb(quint8(p[2]), quint8(p[1]), quint8(p[0]));
                if (hasAlpha)
                    colour = qRgba(qRed(colour), qGreen(colour), qBlue(colour), quint8(p[3]));
            }
            if (!hasAlpha && mask.value(x, y) != 0) {
                // A set mask bit with a non-black colour inverts the screen: no pointer image
                // can do that, so it is drawn black, where it shows on most grounds.
                colour = (colour & RGB_MASK) == 0 ? qRgba(0, 0, 0, 0) : qRgb(0, 0, 0);
            }
            line[x] = colour;
        }
    }
    return image;
}

std::optional<std::vector<Entry>> readDirectory(QByteArrayView bytes)
{
    // The 6-byte header holds a reserved 0, type 2 for cursors, then the entry count.
    if (bytes.size() < kDirectorySize)
        return std::nullopt;
    const int count = u16(bytes, 4);
    if (u16(bytes, 0) != 0 || u16(bytes, 2) != kCursorType || count == 0)
        return std::nullopt;
    const qint64 directoryEnd = kDirectorySize + qint64(kEntrySize) * count;
    if (directoryEnd > bytes.size())
        return std::nullopt;

    std::vector<Entry> entries;
    for (int i = 0; i < count; ++i) {
        const qsizetype at = kDirectorySize + qsizetype(kEntrySize) * i;
        const int width = quint8(bytes[at]);
        const int height = quint8(bytes[at + 1]);
        // In a cursor entry, bytes 4 and 6 hold the hot spot, 8 the picture's size and 12 its
        // offset.
        Entry entry{width == 0 ? kMaxSide : width, height == 0 ? kMaxSide : height,
                    QPoint(u16(bytes, at + 4), u16(bytes, at + 6)), u32(bytes, at + 8), u32(bytes, at + 12)};
        // A picture must be non-empty, lie after the directory and end within the file. This
        // bounds the slice readCursorFile takes later.
        if (entry.size == 0 || entry.offset < directoryEnd || entry.offset + entry.size > bytes.size())
            return std::nullopt;
        if (entry.hotSpot.x() >= entry.width || entry.hotSpot.y() >= entry.height)
            return std::nullopt;
        entries.push_back(entry);
    }
    return entries;
}

} // namespace

std::optional<CursorImage> readCursorFile(const QByteArray &bytes)
{
    const auto entries = readDirectory(bytes);
    if (!entries)
        return std::nullopt;

    // Ties in nearness go to the wider picture: 24 and 40 are both 8 from 32, so 40 is taken.
    const Entry *best = &entries->front();
    for (const Entry &entry : *entries) {
        const int distance = std::abs(entry.width - kUsualCursorSize);
        const int bestDistance = std::abs(best->width - kUsualCursorSize);
        if (distance < bestDistance || (distance == bestDistance && entry.width > best->width))
            best = &entry;
    }

    const QByteArrayView data = QByteArrayView(bytes).sliced(best->offset, best->size);
    const bool isPng = data.startsWith(QByteArrayView(kPngSignature, sizeof kPngSignature - 1));
    std::optional<QImage> image = isPng ? decodePng(data, *best) : decodeBitmap(data, *best);
    if (!image)
        return std::nullopt;
    return CursorImage{*std::move(image), best->hotSpot};
}

std::optional<CursorImage> loadCursorFile(const QString &path)
{
    QFile file(path);
    // Files over 16 MiB are refused unread. Reading at most one byte past the limit bounds the
    // read even if the file grew after its size was taken.
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxFileSize)
        return std::nullopt;
    return readCursorFile(file.read(kMaxFileSize + 1));
}

QCursor cursorFromImage(const CursorImage &cursor)
{
    return QCursor(QPixmap::fromImage(cursor.image), cursor.hotSpot.x(), cursor.hotSpot.y());
}

std::optional<QCursor> loadCursor(const QString &path)
{
    const auto cursor = loadCursorFile(path);
    if (!cursor)
        return std::nullopt;
    return cursorFromImage(*cursor);
}

} // namespace brevanta::window
