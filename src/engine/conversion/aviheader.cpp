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
// fccType at 0, dwScale at 20, dwRate at 24, dwLength at 32 of 'strh'.
constexpr qint64 kStrhBytesRead = 36;
// The length FFmpeg writes into a stream header until it comes back to fill it in.
constexpr quint32 kPlaceholderLength = 1u << 30;
// Bounds of a believable length: a frame is a chunk of at least its 8-byte header, uncompressed
// 1080p video at 60 frames a second is about 370 MB a second, and no AVI file runs for days.
constexpr double kLeastFrameBytes = 8.0;
constexpr double kMostBytesPerSecond = 512.0 * 1024.0 * 1024.0;
constexpr double kLongestPlausibleSeconds = 24.0 * 3600.0;
// An 'idx1' entry: chunk id, flags, offset, size.
constexpr qint64 kIndexEntryBytes = 16;
constexpr qint64 kIndexBlockBytes = 64 * 1024;

// The file's bytes as the walk asks for them, read a block at a time: a header is a few dozen
// small fields, and one read (and one size asked) serves them all.
class BlockReader
{
public:
    explicit BlockReader(QIODevice &device) : m_device(device), m_size(device.size()) {}

    qint64 size() const { return m_size; }

    // Exactly `length` bytes at `offset`, or nothing: a short read is a file cut short.
    std::optional<QByteArray> readAt(qint64 offset, qint64 length)
    {
        if (offset < 0 || length < 0 || offset + length > m_size)
            return std::nullopt;
        if (offset < m_blockStart || offset + length > m_blockStart + m_block.size()) {
            if (!m_device.seek(offset))
                return std::nullopt;
            m_block = m_device.read(std::min(std::max(length, kBlockBytes), m_size - offset));
            m_blockStart = offset;
        }
        const qint64 at = offset - m_blockStart;
        if (at + length > m_block.size())
            return std::nullopt;
        return m_block.sliced(at, length);
    }

private:
    static constexpr qint64 kBlockBytes = 64 * 1024;
    QIODevice &m_device;
    qint64 m_size;
    QByteArray m_block;
    qint64 m_blockStart = 0;
};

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
void walkChunks(BlockReader &device, qint64 begin, qint64 end, int &budget, Visit visit)
{
    qint64 offset = begin;
    while (offset + 8 <= end && budget-- > 0) {
        const std::optional<QByteArray> header = device.readAt(offset, 8);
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
std::optional<QByteArray> listType(BlockReader &device, const Chunk &chunk)
{
    if (chunk.id != "LIST" || chunk.end - chunk.body < 4)
        return std::nullopt;
    return device.readAt(chunk.body, 4);
}

// The first `length` bytes of a chunk's body when the chunk and its parent hold them.
std::optional<QByteArray> chunkStart(BlockReader &device, const Chunk &chunk, qint64 length)
{
    if (chunk.end - chunk.body < length)
        return std::nullopt;
    return device.readAt(chunk.body, length);
}

} // namespace

std::optional<AviHeaderFacts> readAviHeader(QIODevice &file)
{
    if (!file.isOpen() || file.isSequential())
        return std::nullopt;
    BlockReader device(file);
    const std::optional<QByteArray> riff = device.readAt(0, 12);
    if (!riff || !riff->startsWith("RIFF") || riff->sliced(8) != "AVI ")
        return std::nullopt;

    bool mainHeaderRead = false;
    quint32 microsecondsPerFrame = 0;
    quint32 frames = 0;
    quint32 openDmlFrames = 0;
    std::optional<double> streamSeconds;
    std::optional<double> videoInterval;
    bool placeholder = false;
    int streams = 0;
    int videoStream = -1;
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
                    mainHeaderRead = true;
                    microsecondsPerFrame = littleEndian32(*avih, 0);
                    frames = littleEndian32(*avih, 16);
                }
                return true;
            }
            const std::optional<QByteArray> list = listType(device, entry);
            if (list == "odml") {
                walkChunks(device, entry.body + 4, entry.end, budget, [&](const Chunk &odml) {
                    if (odml.id != "dmlh")
                        return true;
                    if (const std::optional<QByteArray> dmlh = chunkStart(device, odml, kDmlhBytesRead))
                        openDmlFrames = littleEndian32(*dmlh, 0);
                    return false;
                });
            } else if (list == "strl") {
                const int number = streams++;
                walkChunks(device, entry.body + 4, entry.end, budget, [&](const Chunk &strl) {
                    if (strl.id != "strh")
                        return true;
                    const std::optional<QByteArray> strh = chunkStart(device, strl, kStrhBytesRead);
                    if (!strh)
                        return false;
                    const quint32 scale = littleEndian32(*strh, 20);
                    const quint32 rate = littleEndian32(*strh, 24);
                    const quint32 length = littleEndian32(*strh, 32);
                    placeholder = placeholder || length == kPlaceholderLength;
                    if (scale == 0 || rate == 0)
                        return false;
                    const double seconds = double(length) * scale / rate;
                    if (length != kPlaceholderLength)
                        streamSeconds = std::max(streamSeconds.value_or(0.0), seconds);
                    if (strh->first(4) == "vids" && videoStream < 0) {
                        videoStream = number;
                        videoInterval = double(scale) / rate;
                    }
                    return false;
                });
            }
            return true;
        });
        return false;
    });
    if (!mainHeaderRead)
        return std::nullopt;

    AviHeaderFacts facts;
    facts.fileBytes = device.size();
    facts.videoStream = videoStream;
    facts.frameInterval = videoInterval;
    if (!facts.frameInterval && microsecondsPerFrame > 0)
        facts.frameInterval = microsecondsPerFrame / 1e6;
    // Without video a main header counts no frames anyway.
    facts.unfinished = placeholder || (videoStream >= 0 && frames == 0 && openDmlFrames == 0);
    // 'dmlh' counts every part of a file past its first; 'avih' the first part only.
    const quint64 totalFrames = std::max(frames, openDmlFrames);
    if (totalFrames > 0 && microsecondsPerFrame > 0)
        facts.statedSeconds = double(totalFrames * quint64(microsecondsPerFrame)) / 1e6; // 32 bits each: no overflow
    if (streamSeconds && *streamSeconds > facts.statedSeconds.value_or(0.0))
        facts.statedSeconds = streamSeconds;
    if (facts.statedSeconds && *facts.statedSeconds <= 0.0)
        facts.statedSeconds.reset();
    return facts;
}

bool isPlausibleLength(double seconds, qint64 bytes, std::optional<double> frameInterval)
{
    if (!(seconds > 0.0) || seconds > kLongestPlausibleSeconds)
        return false;
    if (double(bytes) / seconds > kMostBytesPerSecond)
        return false;
    return !frameInterval || *frameInterval <= 0.0 || seconds / *frameInterval * kLeastFrameBytes <= double(bytes);
}

std::optional<double> plausibleSeconds(const AviHeaderFacts &facts)
{
    if (facts.unfinished || !facts.statedSeconds
        || !isPlausibleLength(*facts.statedSeconds, facts.fileBytes, facts.frameInterval))
        return std::nullopt;
    return facts.statedSeconds;
}

std::optional<double> aviIndexedSeconds(QIODevice &file, const AviHeaderFacts &facts)
{
    if (facts.videoStream < 0 || facts.videoStream > 99 || !facts.frameInterval || !file.isOpen()
        || file.isSequential())
        return std::nullopt;
    BlockReader device(file);
    std::optional<Chunk> index;
    int budget = kChunkBudget;
    walkChunks(device, 12, device.size(), budget, [&](const Chunk &top) {
        if (top.id == "idx1")
            index = top;
        return !index;
    });
    // An index cut short is no index: the file lost its end.
    if (!index || index->end - index->body != qint64(index->size))
        return std::nullopt;
    const QByteArray number = QByteArray::number(facts.videoStream).rightJustified(2, '0');
    qint64 frames = 0;
    for (qint64 at = index->body; at + kIndexEntryBytes <= index->end;) {
        const std::optional<QByteArray> block = device.readAt(
            at, std::min<qint64>(kIndexBlockBytes, (index->end - at) / kIndexEntryBytes * kIndexEntryBytes));
        if (!block)
            return std::nullopt;
        for (qsizetype entry = 0; entry + kIndexEntryBytes <= block->size(); entry += kIndexEntryBytes) {
            const char *id = block->constData() + entry;
            if (id[0] == number[0] && id[1] == number[1] && id[2] == 'd' && (id[3] == 'c' || id[3] == 'b'))
                ++frames;
        }
        at += block->size();
    }
    return frames * *facts.frameInterval;
}

std::optional<double> aviHeaderSeconds(const QString &path)
{
    if (fileKind(path) != FileKind::Regular)
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const std::optional<AviHeaderFacts> facts = readAviHeader(file);
    return facts ? plausibleSeconds(*facts) : std::nullopt;
}

} // namespace brevanta
