/*
 * Tests the reader of Windows cursor files. readCursorFile parses bytes into an image and a hot
 * spot, loadCursorFile does the same from a path, and loadCursor turns the result into a QCursor.
 * Cursor files are built by hand here: a directory of one or more entries, followed by a BMP-style
 * bitmap or a PNG. Each bit depth is checked against known pixels, and each way of breaking a file
 * must give no result. The shipped hand pointer, the drag icon and the window icon resource are
 * checked as they are.
 */
#include "support/testfiles.h"
#include "widgets/cursorfile.h"

#include <QBuffer>
#include <QCursor>
#include <QIcon>
#include <QImageReader>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <functional>

using namespace brevanta;
using namespace brevanta::window;

using namespace Qt::StringLiterals;

namespace {

// The folder of the shipped cursor and icon files, taken from a compile-time definition.
const QString kAssets = QStringLiteral(BREVANTA_ASSETS_DIR);

// A hand-made cursor file of one picture, to check each bit depth against known pixels.
// The picture is 3 wide and 2 high (so rows need padding): top row red, green, blue; bottom row
// white, black, and a black pixel the AND mask makes transparent.
struct Built
{
    // A complete cursor file that holds the one picture.
    QByteArray file;
    QList<QRgb> expected; // top row first
};

// Writes the low 16 bits in little-endian order, the order of every multi-byte field in these
// files.
void put16(QByteArray &bytes, int value)
{
    bytes.append(char(value & 0xff)).append(char((value >> 8) & 0xff));
}

void put32(QByteArray &bytes, quint32 value)
{
    // Low half first, keeping the little-endian order across both halves.
    put16(bytes, int(value & 0xffff));
    put16(bytes, int(value >> 16));
}

// Wraps one picture in a cursor file: a 6-byte directory (reserved 0, type 2 for a cursor, one
// entry), then a 16-byte entry whose size and offset point at the payload right after it, at byte
// 22.
QByteArray container(const QByteArray &payload, int width, int height, QPoint hotSpot)
{
    QByteArray file;
    put16(file, 0);
    put16(file, 2);
    put16(file, 1);
    // Width and height take one byte each; the colour count and the reserved byte are zero.
    file.append(char(width)).append(char(height)).append('\0').append('\0');
    put16(file, hotSpot.x());
    put16(file, hotSpot.y());
    put32(file, quint32(payload.size()));
    put32(file, 22);
    return file + payload;
}

// Pixel colours by number: 0 black, 1 white, 2 red, 3 green, 4 blue. The 1-bit picture can
// only use the first two, so it takes each number's lowest bit.
const QRgb kColours[] = {qRgb(0, 0, 0), qRgb(255, 255, 255), qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255)};
// Indices into kColours, row by row from the top.
const int kPixels[2][3] = {{2, 3, 4}, {1, 0, 0}}; // the last one is masked out

// Builds a bitmap payload: a 40-byte header, a palette for depths up to 8, the colour rows
// bottom-up, then a 1-bit AND mask, with every row padded to four bytes.
Built bitmapCursor(int bitsPerPixel)
{
    const int width = 3, height = 2;
    QByteArray bitmap;
    put32(bitmap, 40);
    put32(bitmap, width);
    // The header height covers the colour rows and the AND mask together, so it is twice the
    // picture's height.
    put32(bitmap, height * 2);
    put16(bitmap, 1);
    put16(bitmap, bitsPerPixel);
    // No compression, and no image size, resolution or count of important colours.
    put32(bitmap, 0);
    put32(bitmap, 0);
    put32(bitmap, 0);
    put32(bitmap, 0);
    put32(bitmap, 0); // colours used: all the depth allows
    put32(bitmap, 0);
    if (bitsPerPixel <= 8) {
        // A full palette of 2, 16 or 256 entries; entries past the five colours get a filler grey
        // that no pixel uses.
        const int count = 1 << bitsPerPixel;
        for (int i = 0; i < count; ++i) {
            const QRgb c = i < 5 ? kColours[i] : qRgb(9, 9, 9);
            bitmap.append(char(qBlue(c))).append(char(qGreen(c))).append(char(qRed(c))).append('\0');
        }
    }
    // Rows are padded to whole 32-bit words: for 24 bits, (3 * 24 + 31) / 32 * 4 gives 12 bytes;
    // at 1, 4 and 8 bits one 4-byte word is enough.
    const int stride = (width * bitsPerPixel + 31) / 32 * 4;
    // Bitmap rows run bottom-up, so the bottom row, y = 1, is written first.
    for (int y = height - 1; y >= 0; --y) {
        QByteArray row(stride, '\0');
        for (int x = 0; x < width; ++x) {
            // At 1 bit only black and white exist, so red, green and blue become 0, 1 and 0 by
            // their lowest bit.
            const int index = bitsPerPixel == 1 ? kPixels[y][x] % 2 : kPixels[y][x];
            if (bitsPerPixel <= 8) {
                const int bit = x * bitsPerPixel;
                // Packed pixels fill each byte from the high bits: at 4 bits, x = 1 shifts by 8 -
                // 4 - 4 = 0 into the low nibble of byte 0.
                row[bit / 8] = char(quint8(row[bit / 8]) | index << (8 - bitsPerPixel - bit % 8));
            } else {
                const QRgb c = kColours[index];
                // At 24 and 32 bits each pixel is stored blue, green, red, starting at byte x *
                // bits / 8.
                const int at = x * bitsPerPixel / 8;
                row[at] = char(qBlue(c));
                row[at + 1] = char(qGreen(c));
                row[at + 2] = char(qRed(c));
                // No alpha at all: transparency comes from the AND mask, as in older files.
                if (bitsPerPixel == 32)
                    row[at + 3] = 0;
            }
        }
        bitmap += row;
    }
    // The AND mask is a 1-bit picture of three pixels in one padded 4-byte row, also bottom-up.
    for (int y = height - 1; y >= 0; --y) {
        QByteArray row(4, '\0');
        if (y == 1)
            row[0] = char(0x20); // third pixel of the bottom row
        bitmap += row;
    }

    Built built{container(bitmap, width, height, QPoint(2, 1)), {}};
    for (const auto &row : kPixels)
        for (int index : row)
            built.expected.append(bitsPerPixel == 1 ? kColours[index % 2] : kColours[index]);
    // Index 5, counting from the top row, is the masked bottom-right pixel, which is expected
    // fully transparent.
    built.expected[5] = qRgba(0, 0, 0, 0);
    return built;
}

// Encodes an image as PNG bytes, for cursors whose payload is a PNG.
QByteArray pngOf(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The shipped hand pointer's bytes, the base that the malformed cases edit.
QByteArray handPointer()
{
    return testfiles::contents(kAssets + u"/HAND-M.CUR"_s);
}

// Overwrites a little-endian field in place; the caller keeps the offset inside the array.
void setU32(QByteArray &bytes, qsizetype at, quint32 value)
{
    qToLittleEndian(value, bytes.data() + at);
}

void setU16(QByteArray &bytes, qsizetype at, quint16 value)
{
    qToLittleEndian(value, bytes.data() + at);
}

// Offsets in the hand pointer file: directory 0, entry 6, bitmap header 22.
constexpr int kEntry = 6;
constexpr int kBitmap = 22;

} // namespace

using Mangle = std::function<QByteArray()>;
// Registers the generator type so QTest can carry it in a data column; each row builds its bytes
// only when it runs.
Q_DECLARE_METATYPE(Mangle)

class TestCursorFile final : public QObject
{
    Q_OBJECT

private slots:
    void handPointerHasFingertipHotSpot();
    void handPointerMakesACursor();
    void bitDepths_data();
    void bitDepths();
    void alphaChannelWinsOverMask();
    void invertingPixelsShowBlack();
    void pngPicture();
    void nearestToUsualSizeIsTaken();
    void malformedGivesNothing_data();
    void malformedGivesNothing();
    void unreadablePathsGiveNothing();
    void dragIconLoads();
    void windowIconFromResource();
};

void TestCursorFile::handPointerHasFingertipHotSpot()
{
    const auto cursor = loadCursorFile(kAssets + u"/HAND-M.CUR"_s);
    QVERIFY(cursor);
    // The shipped pointer is a 32 by 32 picture with its hot spot at (9, 1).
    QCOMPARE(cursor->image.size(), QSize(32, 32));
    QCOMPARE(cursor->hotSpot, QPoint(9, 1));
    // The hot spot lies on the fingertip's outline: drawn and dark, with nothing above it.
    const QColor tip = cursor->image.pixelColor(cursor->hotSpot);
    // Alpha of at least 128 and lightness under 100 count as drawn and dark; if the check fails,
    // the colour is printed.
    QVERIFY2(tip.alpha() >= 128 && tip.lightness() < 100, qPrintable(tip.name(QColor::HexArgb)));
    // The pixel straight above the hot spot, (9, 0), is clear.
    QVERIFY(cursor->image.pixelColor(9, 0).alpha() < 128);
    // Inside the finger is white; the corners are clear.
    QCOMPARE(cursor->image.pixel(9, 6), qRgb(255, 255, 255));
    QCOMPARE(qAlpha(cursor->image.pixel(31, 0)), 0);
    QCOMPARE(qAlpha(cursor->image.pixel(0, 31)), 0);
}

void TestCursorFile::handPointerMakesACursor()
{
    const auto cursor = loadCursor(kAssets + u"/HAND-M.CUR"_s);
    QVERIFY(cursor);
    // loadCursor builds a bitmap cursor that keeps the file's hot spot and size.
    QCOMPARE(cursor->shape(), Qt::BitmapCursor);
    QCOMPARE(cursor->hotSpot(), QPoint(9, 1));
    QCOMPARE(cursor->pixmap().size(), QSize(32, 32));
}

void TestCursorFile::bitDepths_data()
{
    QTest::addColumn<int>("bitsPerPixel");
    // Every depth the reader accepts; 16 bits is among the refused cases below.
    for (int bits : {1, 4, 8, 24, 32})
        QTest::addRow("%d bits", bits) << bits;
}

void TestCursorFile::bitDepths()
{
    QFETCH(int, bitsPerPixel);
    const Built built = bitmapCursor(bitsPerPixel);
    // Every depth must give the same six pixels, the masked one included.
    const auto cursor = readCursorFile(built.file);
    QVERIFY(cursor);
    QCOMPARE(cursor->image.size(), QSize(3, 2));
    QCOMPARE(cursor->hotSpot, QPoint(2, 1));
    QList<QRgb> pixels;
    // Pixels are read top row first, to match built.expected.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            pixels.append(cursor->image.pixel(x, y));
    QCOMPARE(pixels, built.expected);
}

void TestCursorFile::alphaChannelWinsOverMask()
{
    QByteArray file = bitmapCursor(32).file;
    // Give the top-left pixel (last row in the file) half alpha: the mask no longer counts.
    const int topRowAt = kBitmap + 40 + 12;
    // kBitmap + 40 skips the header, 12 skips the padded bottom row, and +3 is the alpha byte of
    // the first pixel.
    file[topRowAt + 3] = char(128);
    const auto cursor = readCursorFile(file);
    QVERIFY(cursor);
    // Once any alpha is nonzero, the alpha channel is used as it stands: red at half alpha here,
    // while pixels with alpha 0 are clear whatever the mask says.
    QCOMPARE(cursor->image.pixel(0, 0), qRgba(255, 0, 0, 128));
    QCOMPARE(qAlpha(cursor->image.pixel(1, 0)), 0);
    QCOMPARE(qAlpha(cursor->image.pixel(2, 1)), 0);
}

void TestCursorFile::invertingPixelsShowBlack()
{
    // A masked pixel that is not black inverts the screen on Windows; here it is drawn black.
    QByteArray file = bitmapCursor(24).file;
    // At 24 bits there is no palette, so the bottom row starts right after the header; its bytes 6
    // to 8 are the third pixel, the masked one, now set to white.
    const int bottomRowAt = kBitmap + 40;
    file[bottomRowAt + 6] = file[bottomRowAt + 7] = file[bottomRowAt + 8] = char(255);
    const auto cursor = readCursorFile(file);
    QVERIFY(cursor);
    // The masked white pixel comes out black, while the unmasked white pixel at (0, 1) stays
    // white.
    QCOMPARE(cursor->image.pixel(2, 1), qRgb(0, 0, 0));
    QCOMPARE(cursor->image.pixel(0, 1), qRgb(255, 255, 255));
}

void TestCursorFile::pngPicture()
{
    QImage image(5, 4, QImage::Format_ARGB32);
    image.fill(qRgba(10, 20, 30, 200));
    // One fully clear pixel checks that the PNG's own alpha is kept.
    image.setPixel(4, 3, qRgba(1, 2, 3, 0));
    // The entry's 5 by 4 size matches the PNG, and the hot spot is the bottom-right pixel.
    const auto cursor = readCursorFile(container(pngOf(image), 5, 4, QPoint(4, 3)));
    QVERIFY(cursor);
    QCOMPARE(cursor->image.size(), QSize(5, 4));
    QCOMPARE(cursor->image.pixel(0, 0), qRgba(10, 20, 30, 200));
    QCOMPARE(qAlpha(cursor->image.pixel(4, 3)), 0);
    QCOMPARE(cursor->hotSpot, QPoint(4, 3));
}

void TestCursorFile::nearestToUsualSizeIsTaken()
{
    // Three pictures of 16, 32 and 48 pixels, each with its own hot spot; the 32 one is used.
    QList<QByteArray> payloads;
    // Each picture's red value equals its side, so the colour shows which picture was chosen.
    for (int side : {16, 32, 48}) {
        QImage image(side, side, QImage::Format_ARGB32);
        image.fill(qRgb(side, 0, 0));
        payloads.append(pngOf(image));
    }
    QByteArray file;
    put16(file, 0);
    put16(file, 2);
    // A cursor directory of three entries.
    put16(file, 3);
    // The first payload follows the 6-byte directory and three 16-byte entries: 6 + 48 = 54.
    quint32 offset = 6 + 3 * 16;
    int i = 0;
    for (int side : {16, 32, 48}) {
        file.append(char(side)).append(char(side)).append('\0').append('\0');
        // The hot spots are (0, 1), (1, 2) and (2, 3); the 32-pixel picture's is (1, 2).
        put16(file, i);
        put16(file, i + 1);
        put32(file, quint32(payloads[i].size()));
        put32(file, offset);
        // Each payload follows the one before it.
        offset += quint32(payloads[i].size());
        ++i;
    }
    file += payloads.join();
    const auto cursor = readCursorFile(file);
    QVERIFY(cursor);
    QCOMPARE(cursor->image.size(), QSize(32, 32));
    // The hot spot and colour come from the 32-pixel picture, neither the first entry nor the
    // largest.
    QCOMPARE(cursor->hotSpot, QPoint(1, 2));
    QCOMPARE(cursor->image.pixel(0, 0), qRgb(32, 0, 0));
}

void TestCursorFile::malformedGivesNothing_data()
{
    QTest::addColumn<Mangle>("mangle");
    // Wraps an in-place edit of a fresh copy of the hand pointer as a row generator.
    const auto edited = [](std::function<void(QByteArray &)> edit) {
        return Mangle([edit] {
            QByteArray bytes = handPointer();
            edit(bytes);
            return bytes;
        });
    };
    // The file is whole before any edit, so every row below fails for its own reason only.
    QVERIFY(readCursorFile(handPointer()));

    QTest::newRow("empty") << Mangle([] { return QByteArray(); });
    // Shorter than the 6-byte directory.
    QTest::newRow("directory cut short") << Mangle([] { return handPointer().left(5); });
    // The directory is whole but its 16-byte entry is not.
    QTest::newRow("entry cut short") << Mangle([] { return handPointer().left(kEntry + 10); });
    // One byte short of the payload size the entry declares.
    QTest::newRow("picture cut short") << Mangle([] { return handPointer().chopped(1); });
    QTest::newRow("not a picture at all") << Mangle([] { return QByteArray(4286, 'x'); });
    // Type 1 marks an icon rather than a cursor.
    QTest::newRow("icon, not cursor") << edited([](QByteArray &b) { setU16(b, 2, 1); });
    QTest::newRow("reserved field set") << edited([](QByteArray &b) { setU16(b, 0, 1); });
    QTest::newRow("no pictures") << edited([](QByteArray &b) { setU16(b, 4, 0); });
    QTest::newRow("more pictures than the file holds") << edited([](QByteArray &b) { setU16(b, 4, 500); });
    // kEntry + 8 is the entry's payload size and kEntry + 12 its offset; the rows below set them
    // to zero, past the end, or to values near the 32-bit limit.
    QTest::newRow("picture size zero") << edited([](QByteArray &b) { setU32(b, kEntry + 8, 0); });
    QTest::newRow("picture size past the end") << edited([](QByteArray &b) { setU32(b, kEntry + 8, 4265); });
    QTest::newRow("picture size at the limit") << edited([](QByteArray &b) { setU32(b, kEntry + 8, 0xffffffff); });
    QTest::newRow("offset past the end") << edited([](QByteArray &b) { setU32(b, kEntry + 12, 5000); });
    QTest::newRow("offset at the limit") << edited([](QByteArray &b) { setU32(b, kEntry + 12, 0xfffffff0); });
    // An offset of 2 would place the picture inside the directory and entry.
    QTest::newRow("offset into the directory") << edited([](QByteArray &b) { setU32(b, kEntry + 12, 2); });
    // kEntry + 4 and kEntry + 6 hold the hot spot; x = 32 is one past the last column of the
    // 32-pixel picture.
    QTest::newRow("hot spot right of the picture") << edited([](QByteArray &b) { setU16(b, kEntry + 4, 32); });
    QTest::newRow("hot spot below the picture") << edited([](QByteArray &b) { setU16(b, kEntry + 6, 40); });
    // The entry's width and height bytes must agree with the bitmap header.
    QTest::newRow("entry width differs") << edited([](QByteArray &b) { b[kEntry] = char(48); });
    QTest::newRow("entry height differs") << edited([](QByteArray &b) { b[kEntry + 1] = char(16); });
    // From kBitmap the header holds its size at +0, width at +4, height at +8, bit count at +14,
    // compression at +16 and colours used at +32.
    QTest::newRow("header size too small") << edited([](QByteArray &b) { setU32(b, kBitmap, 12); });
    QTest::newRow("header size past the end") << edited([](QByteArray &b) { setU32(b, kBitmap, 0x7fffffff); });
    QTest::newRow("bitmap width differs") << edited([](QByteArray &b) { setU32(b, kBitmap + 4, 33); });
    QTest::newRow("bitmap width negative") << edited([](QByteArray &b) { setU32(b, kBitmap + 4, quint32(-32)); });
    // The height must be twice the 32 pixels to cover the AND mask, so 32 alone is refused, as is
    // a negative, top-down height.
    QTest::newRow("height not doubled") << edited([](QByteArray &b) { setU32(b, kBitmap + 8, 32); });
    QTest::newRow("height top-down") << edited([](QByteArray &b) { setU32(b, kBitmap + 8, quint32(-64)); });
    QTest::newRow("16 bits a pixel") << edited([](QByteArray &b) { setU16(b, kBitmap + 14, 16); });
    QTest::newRow("0 bits a pixel") << edited([](QByteArray &b) { setU16(b, kBitmap + 14, 0); });
    QTest::newRow("compressed") << edited([](QByteArray &b) { setU32(b, kBitmap + 16, 1); });
    // The entry's size is fitted to the shorter payload, so only the missing mask bytes can be to
    // blame.
    QTest::newRow("AND mask cut short") << edited([](QByteArray &b) {
        b.chop(4);
        setU32(b, kEntry + 8, quint32(b.size() - kBitmap));
    });
    QTest::newRow("palette larger than the depth") << Mangle([] {
        // Three colours for a 1-bit picture, with room made for the third.
        QByteArray b = bitmapCursor(1).file;
        setU32(b, kBitmap + 32, 3);
        // The two palette entries of the 1-bit picture take 8 bytes after the header; the inserted
        // 4 bytes make room for the third.
        b.insert(kBitmap + 40 + 2 * 4, QByteArray(4, '\0'));
        // The entry's size is fitted to the grown payload, so the only fault left is the palette
        // count.
        setU32(b, kEntry + 8, quint32(b.size() - kBitmap));
        return b;
    });
    QTest::newRow("picture smaller than its header") << edited([](QByteArray &b) {
        // Twenty bytes of payload cannot hold the 40-byte header.
        b.truncate(kBitmap + 20);
        setU32(b, kEntry + 8, 20);
    });
    QTest::newRow("palette index past the palette") << Mangle([] {
        // Four colours in the palette; the picture uses index 4 (blue).
        QByteArray b = bitmapCursor(8).file;
        setU32(b, kBitmap + 32, 4);
        // Drops 252 of the 256 entries so that exactly four remain, matching the declared count.
        b.remove(kBitmap + 40 + 4 * 4, 4 * 252);
        setU32(b, kEntry + 8, quint32(b.size() - kBitmap));
        return b;
    });
    QTest::newRow("palette cut short") << Mangle([] {
        QByteArray b = bitmapCursor(8).file;
        // Colours used stays 0, which means all 256 entries, but only 100 are left.
        b.truncate(kBitmap + 40 + 4 * 100);
        setU32(b, kEntry + 8, quint32(b.size() - kBitmap));
        return b;
    });
    QTest::newRow("broken PNG") << Mangle([] {
        QImage image(4, 4, QImage::Format_ARGB32);
        image.fill(Qt::red);
        QByteArray png = pngOf(image);
        // Half a PNG is not a decodable image.
        png.truncate(png.size() / 2);
        return container(png, 4, 4, QPoint(0, 0));
    });
    QTest::newRow("PNG of another size") << Mangle([] {
        QImage image(8, 8, QImage::Format_ARGB32);
        image.fill(Qt::red);
        // An 8 by 8 PNG where the entry says 4 by 4.
        return container(pngOf(image), 4, 4, QPoint(0, 0));
    });
}

void TestCursorFile::malformedGivesNothing()
{
    QFETCH(Mangle, mangle);
    const QByteArray bytes = mangle();
    // The byte reader and the path loader must both refuse the same bytes.
    QVERIFY(!readCursorFile(bytes));

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"HAND-M.CUR"_s);
    QVERIFY(testfiles::writeFile(path, bytes));
    QVERIFY(!loadCursor(path));
}

void TestCursorFile::unreadablePathsGiveNothing()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(!loadCursorFile(dir.filePath(u"missing.cur"_s)));
    // A folder is not a readable cursor file.
    QVERIFY(!loadCursorFile(dir.path()));
    // A file far larger than any cursor is refused without being read in.
    const QString huge = dir.filePath(u"huge.cur"_s);
    QFile file(huge);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.write(handPointer()) > 0);
    // The file starts with a valid cursor and is then grown to 64 MiB, so its size is the only
    // reason to refuse it.
    QVERIFY(file.resize(64 * 1024 * 1024));
    file.close();
    QVERIFY(!loadCursorFile(huge));
}

void TestCursorFile::dragIconLoads()
{
    const QString path = kAssets + u"/drag.ico"_s;
    QImageReader reader(path);
    // Qt's ico reader handles the drag icon, which holds two pictures.
    QCOMPARE(reader.format(), QByteArray("ico"));
    QCOMPARE(reader.imageCount(), 2);
    const QImage image = reader.read();
    QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
    QVERIFY(image.hasAlphaChannel());
    // The top-left corner is transparent.
    QCOMPARE(qAlpha(image.pixel(0, 0)), 0);

    const QIcon icon(path);
    // QIcon lists both stored sizes, 16 and 32.
    QCOMPARE(icon.availableSizes(), (QList<QSize>{{16, 16}, {32, 32}}));
    const QPixmap pixmap = icon.pixmap(32, 32);
    QCOMPARE(pixmap.size(), QSize(32, 32));
    // The row in the middle is drawn opaque.
    QCOMPARE(qAlpha(pixmap.toImage().pixel(20, 16)), 255);
}

void TestCursorFile::windowIconFromResource()
{
    const QIcon icon(u":/brevanta.ico"_s);
    QVERIFY(!icon.isNull());
    // Four sizes are stored, from 16 to 256.
    QCOMPARE(icon.availableSizes(), (QList<QSize>{{16, 16}, {32, 32}, {48, 48}, {256, 256}}));
    for (int side : {16, 32, 48, 256}) {
        const QImage image = icon.pixmap(side, side).toImage();
        QCOMPARE(image.size(), QSize(side, side));
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0); // a clear corner, not a square
        QCOMPARE(qAlpha(image.pixel(side / 2, side / 2)), 255);
    }
    // The file is the same as the one kept in the source tree.
    QFile resource(u":/brevanta.ico"_s);
    QVERIFY(resource.open(QIODevice::ReadOnly));
    // Compares bytes with the copy in the assets folder, so the resource holds exactly that file.
    QCOMPARE(resource.readAll(), testfiles::contents(kAssets + u"/brevanta.ico"_s));
}

QTEST_MAIN(TestCursorFile)
#include "tst_cursorfile.moc"
