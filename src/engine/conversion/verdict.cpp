// The verdict on one encode: whether its output is whole and good, and if not, why, in words
// that name the user's files and say how far the encode got.

#include "conversion/verdict.h"

#include "conversion/encoderprogress.h"
#include "platform/childjob.h"
#include "platform/files.h"
#include "util/outputtail.h"
#include "util/paths.h"

#include <QStorageInfo>

#include <algorithm>
#include <cmath>

namespace brevanta {

using namespace Qt::StringLiterals;

namespace {

// How far short of the source's duration a whole encode may end. FFmpeg 5.1's last status
// line gives the time of the last packet written, not the end of it: a whole encode ends a
// few hundredths short (2.00 of 2.04 s), and a whole frame short when the audio ends before
// the video (5.90 of 6.00 s at 10 fps). Half a second covers sources without video and the
// rounding; one and a half frames covers slow frame rates. A source that cannot be read
// halfway stops far earlier (1.5 of 6 s).
constexpr double kLeastTolerance = 0.5;
constexpr double kFramesOfTolerance = 1.5;

// Below this much free space in the output folder, a failed encode is put down to a full disk.
constexpr qint64 kFullDiskBytes = 1024 * 1024;

// " The disk ... is full." when the output folder has (almost) no space left, else nothing.
QString fullDiskCause(const QString &folder)
{
    const QStorageInfo storage(folder);
    if (!storage.isValid() || storage.bytesAvailable() >= kFullDiskBytes)
        return {};
    return u" The disk of the output folder is full (no space left)."_s;
}

} // namespace

QString mediaClockText(double seconds)
{
    // Cut, never rounded up to the duration; the small step keeps 2.3 from showing as 2.2.
    const qint64 tenths = qint64(std::floor(std::max(seconds, 0.0) * 10.0 + 1e-6));
    const qint64 whole = tenths / 10;
    const auto twoDigits = [](qint64 value) { return QString::number(value).rightJustified(2, u'0'); };
    QString text =
        whole >= 3600 ? QString::number(whole / 3600) + u':' + twoDigits(whole / 60 % 60) : QString::number(whole / 60);
    text += u':' + twoDigits(whole % 60);
    if (tenths % 10 != 0)
        text += u'.' + QString::number(tenths % 10);
    return text;
}

double lengthTolerance(const EncoderProgress &progress)
{
    return std::max(kLeastTolerance, kFramesOfTolerance * progress.frameInterval().value_or(0.0));
}

namespace {

// How far the encode got, for a failure's reason.
QString encodeReach(const EncoderProgress &progress)
{
    const std::optional<double> position = progress.position();
    if (!position)
        return u"it reported no position"_s;
    if (const std::optional<double> duration = progress.duration())
        return u"it stopped at %1 of %2"_s.arg(mediaClockText(*position), mediaClockText(*duration));
    return u"it stopped at %1"_s.arg(mediaClockText(*position));
}

} // namespace

std::optional<QString> encodeShortfall(const EncoderProgress &progress)
{
    const std::optional<double> duration = progress.duration();
    if (!duration)
        return std::nullopt;
    const std::optional<double> position = progress.position();
    if (!position)
        return u"it reported no position in the source's %1"_s.arg(mediaClockText(*duration));
    if (*position + lengthTolerance(progress) >= *duration)
        return std::nullopt;
    return encodeReach(progress);
}

std::optional<QString> encodeVerdict(ChildEnd end, int exitStatus, const EncoderProgress &progress,
                                     const QString &startFailure, const OutputFacts &output)
{
    switch (end) {
    case ChildEnd::Cancelled: return QStringLiteral("The conversion was stopped.");
    case ChildEnd::Crashed:
        return u"The encoder was ended before it finished (it crashed or was killed); %1."_s.arg(encodeReach(progress));
    case ChildEnd::FailedToStart:
        if (startFailure.isEmpty())
            return QStringLiteral("The encoder could not be started.");
        return u"The encoder could not be started: %1."_s.arg(startFailure);
    case ChildEnd::NotEnded:
    case ChildEnd::Exited: break;
    }
    const QString &folder = output.folder;
    if (!output.inPlace) {
        if (output.folderGone)
            return u"The output folder %1 is gone: it was renamed or deleted during the encode."_s.arg(
                shownPath(folder));
        if (output.folderMoved)
            return u"The output folder %1 was replaced during the encode; the unfinished output was removed where the folder went."_s
                .arg(shownPath(folder));
    }
    if (exitStatus != 0) {
        QString reason = u"The encoder failed (exit status %1)"_s.arg(exitStatus);
        if (const std::optional<QString> shortfall = encodeShortfall(progress))
            reason += u"; "_s + *shortfall;
        return reason + u'.' + fullDiskCause(folder);
    }
    // FFmpeg ends with status 0 after both of these.
    if (const std::optional<QString> words = progress.writeError())
        return u"The output could not be written to its end: %1."_s.arg(*words) + fullDiskCause(folder);
    if (const std::optional<QString> words = progress.readError())
        return u"The source could not be read to its end: %1; %2."_s.arg(*words, encodeReach(progress));
    if (output.bytes() <= 0)
        return u"The encoder wrote no output."_s + fullDiskCause(folder);
    if (!progress.reachedEnd())
        return u"The encoder did not report the end of its encode."_s;
    return std::nullopt;
}

QString failureDetails(const QString &reason, const QStringList &encoderLines)
{
    const QStringList words = withoutEncoderNoise(encoderLines);
    if (words.isEmpty())
        return reason;
    return reason + QStringLiteral("\n\nThe encoder's last words:\n") + words.join(QLatin1Char('\n'));
}

} // namespace brevanta
