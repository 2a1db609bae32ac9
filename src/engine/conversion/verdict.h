#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace brevanta {

enum class ChildEnd;
class EncoderProgress;

// What the unfinished output shows once its encoder has ended.
struct OutputFacts
{
    QString folder;                // the output's folder, as the user named it
    bool inPlace = false;          // the file written is still at its name: the folder is there, not moved
    bool folderGone = false;       // renamed or deleted during the encode
    bool folderMoved = false;      // replaced during the encode, the file taken along
    std::function<qint64()> bytes; // the output's size, asked only when it matters
};

// Why the ended encode is not a success, or nothing when it is: the encoder ended by itself
// with status 0, reported no error reading the source or writing the output, wrote an output
// that is in place and not empty, and reported the end of its encode. Judged from the
// encoder's exit, its machine-readable report and the file system, never from its words. A
// failure names the cause where the file system shows it (a full disk, a folder gone) and how
// far the encode got; an encoder that could not be started, why (startFailure).
std::optional<QString> encodeVerdict(ChildEnd end, int exitStatus, const EncoderProgress &progress,
                                     const QString &startFailure, const OutputFacts &output);

// How far short of the source's duration the encoder's last position is ("it stopped at 0:05.8
// of 0:20"), or nothing when it reached the duration, less a tolerance (see the source), or the
// source reports no duration.
std::optional<QString> encodeShortfall(const EncoderProgress &progress);

// How far apart the source's length and the encode's end may be and still agree: a few
// hundredths, or a frame and a half at slow frame rates (see the source).
double lengthTolerance(const EncoderProgress &progress);

// Seconds as the reasons show them, cut to tenths: "0:00.8", "0:06", "1:02:03.5".
QString mediaClockText(double seconds);

// The text of a failure box's details: the reason, then the encoder's last lines.
QString failureDetails(const QString &reason, const QStringList &encoderLines = {});

} // namespace brevanta
