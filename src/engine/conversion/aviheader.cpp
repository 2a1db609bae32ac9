#include "conversion/aviheader.h"

#include "platform/files.h"

#include <QByteArray>
#include <QFile>
#include <QIODevice>
#include <QtEndian>

#include <algorithm>

namespace brevanta {

namespace {

// Chunks looked at before giving up: a real header has a dozen, a hostile one may have millions.
constexpr int kChunkBudget = 256;
// dwMicroSecPerFrame at 0, dwTotalFrames at 16 of 'avih'; dwTotalFrames at 0 of 'dmlh'.
constexpr qint64 kAvihBytesRead = 20;
constexpr qint64 kDmlhBytesRead = 4;

// Exactly `length` bytes at `offset`, or nothing: a short read is a file cut short.
std::optional<QByteArray> readAt(QIODevice &device, qint64 offset, qint64 length)
{
    if (offset < 0 || !device.seek(offset))
        return std::nullopt;
    QByteArray bytes = device.read(length);
    if (bytes.size() != length)
        return std::nullopt;
    return bytes;
}

quint32 littleEndian32(const QByteArray &bytes, qsizetype at)
{
    return qFromLittleEndian<quint32>(bytes.constData() + at);
}

struct Chunk
{
    QByteArray id;
    qint64 body = 0;  // where its body begins
    qint64 end = 0;   // where its body ends as its size says, bounded by its parent
    quint32 size = 0; // as stated, not trusted
};

// Visits the chunks from `begin` to `end` in order while `visit` answers true. No size is
// trusted: a chunk that says it runs past its parent is bounded by the parent, every read is
// checked, and `budget` bounds the chunks looked at over the whole walk.
template<typename Visit>
void walkChunks(QIODevice &device, qint64 begin, qint64 end, int &budget, Visit visit)
{
    qint64 offset = begin;
    while (offset + 8 <= end && budget-- > 0) {
        const std::optional<QByteArray> header = readAt(device, offset, 8);
        if (!header)
            return;
        Chunk chunk;
        chunk.id = header->first(4);
        chunk.size = littleEndian32(*header, 4);
        chunk.body = offset + 8;
        chunk.end = std::min(chunk.body + qint64(chunk.size), end);
        if (!visit(chunk))
            return;
        offset = chunk.body + qint64(chunk.size) + (chunk.size & 1); // bodies are padded to even
    }
}

// The list type of a 'LIST' chunk, or nothing.
std::optional<QByteArray> listType(QIODevice &device, const Chunk &chunk)
{
    if (chunk.id != "LIST" || chunk.end - chunk.body < 4)
        return std::nullopt;
    return readAt(device, chunk.body, 4);
}

// The first `length` bytes of a chunk's body when the chunk and its parent hold them.
std::optional<QByteArray> chunkStart(QIODevice &device, const Chunk &chunk, qint64 length)
{
    if (chunk.end - chunk.body < length)
        return std::nullopt;
    return readAt(device, chunk.body, length);
}

} // namespace

std::optional<double> aviHeaderSeconds(QIODevice &device)
{
    if (!device.isOpen() || device.isSequential())
        return std::nullopt;
    const std::optional<QByteArray> riff = readAt(device, 0, 12);
    if (!riff || !riff->startsWith("RIFF") || riff->sliced(8) != "AVI ")
        return std::nullopt;

    quint32 microsecondsPerFrame = 0;
    quint32 frames = 0;
    quint32 openDmlFrames = 0;
    int budget = kChunkBudget;
    // The RIFF size is not used: a writer that was stopped leaves it unset.
    walkChunks(device, 12, device.size(), budget, [&](const Chunk &top) {
        const std::optional<QByteArray> type = listType(device, top);
        if (!type)
            return top.id != "idx1";
        if (*type != "hdrl")
            return *type != "movi"; // the header comes before the media, or not at all
        walkChunks(device, top.body + 4, top.end, budget, [&](const Chunk &entry) {
            if (entry.id == "avih") {
                if (const std::optional<QByteArray> avih = chunkStart(device, entry, kAvihBytesRead)) {
                    microsecondsPerFrame = littleEndian32(*avih, 0);
                    frames = littleEndian32(*avih, 16);
                }
            } else if (listType(device, entry) == "odml") {
                walkChunks(device, entry.body + 4, entry.end, budget, [&](const Chunk &odml) {
                    if (odml.id != "dmlh")
                        return true;
                    if (const std::optional<QByteArray> dmlh = chunkStart(device, odml, kDmlhBytesRead))
                        openDmlFrames = littleEndian32(*dmlh, 0);
                    return false;
                });
            }
            return true;
        });
        return false;
    });

    // 'dmlh' counts every part of a file past its first; 'avih' the first part only.
    const quint64 totalFrames = std::max(frames, openDmlFrames);
    if (totalFrames == 0 || microsecondsPerFrame == 0)
        return std::nullopt;
    return double(totalFrames * quint64(microsecondsPerFrame)) / 1e6; // both 32 bits: no overflow
}

std::optional<double> aviHeaderSeconds(const QString &path)
{
    if (fileKind(path) != FileKind::Regular)
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return aviHeaderSeconds(file);
}

} // namespace brevanta
