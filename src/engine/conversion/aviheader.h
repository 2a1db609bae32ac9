#pragma once

#include <QString>

#include <optional>

class QIODevice;

namespace brevanta {

// What an AVI source's header says of its length, read from the header's chunks alone (never
// the media, never an encoder run), so that a batch can be weighed before it starts and an
// encode's end can be told from the length the writer meant. The writer's word, not a proof.
struct AviHeaderFacts
{
    // The longest length that the main header (its frame count times its frame time), the
    // OpenDML count of every part and the stream headers give; nothing when none gives one.
    std::optional<double> statedSeconds;
    // Seconds from one video frame to the next (the first video stream's rate, else the main
    // header's frame time).
    std::optional<double> frameInterval;
    // The writer never came back to fill in the lengths, as a program writing AVI to a pipe
    // cannot: the main header counts no frames, or a stream keeps FFmpeg's placeholder length.
    bool unfinished = false;
    // Chunks of the first video stream carry this number ("00dc"); -1 without video.
    int videoStream = -1;
    qint64 fileBytes = 0;
};

// The facts of an AVI file, or nothing for a file that is no AVI or whose main header is cut
// short or out of bounds. No size is trusted and the chunks looked at are bounded.
std::optional<AviHeaderFacts> readAviHeader(QIODevice &device);

// The length the header gives when it may be believed: a finished header, a length that a file
// of its size can hold (every frame takes a chunk of at least 8 bytes; no more than 512 MiB a
// second) and at most a day. Nothing otherwise.
std::optional<double> plausibleSeconds(const AviHeaderFacts &facts);
// Whether `seconds` is a length a file of `bytes` could hold, by the rule above.
bool isPlausibleLength(double seconds, qint64 bytes, std::optional<double> frameInterval);

// Seconds of video that the file's index ('idx1', after the media) lists: its entries for the
// first video stream times the frame interval. Nothing when the file has no such index (one cut
// short loses it: it is written last) or no video.
std::optional<double> aviIndexedSeconds(QIODevice &device, const AviHeaderFacts &facts);

// The believable length of a regular file's header (plausibleSeconds); nothing for anything
// else (a pipe is never opened).
std::optional<double> aviHeaderSeconds(const QString &path);

} // namespace brevanta
