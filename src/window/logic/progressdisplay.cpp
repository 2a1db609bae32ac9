/*
 * Supports the progress bar: clamping a requested value, building the waiting text, and finding
 * the file-name span within a bar text.
 */
#include "logic/progressdisplay.h"

#include "util/numbers.h"

#include <algorithm>
#include <cmath>

namespace brevanta::window {

std::optional<int> heldProgressValue(double value, int minimum, int maximum)
{
    if (std::isnan(value))
        return std::nullopt;
    // Rounding comes before clamping: 2.5 gives 2, 100.7 rounds to 101 and is held at 100, and -3
    // gives 0.
    return static_cast<int>(std::clamp(roundHalfEven(value), double(minimum), double(maximum)));
}

namespace {

const QString kWaiting = QStringLiteral("Please wait.. ");
const QString kWaitingAfterText = QStringLiteral(", ");

} // namespace

QString waitingText(const QString &barText, int counter)
{
    return barText + (barText.isEmpty() ? QString() : kWaitingAfterText) + kWaiting + QString::number(counter);
}

ShortenablePart shortenablePart(const QString &text)
{
    const qsizetype start = text.startsWith(kProcessingProgressText) ? kProcessingProgressText.size() : 0;
    qsizetype end = text.size();
    const qsizetype waiting = text.lastIndexOf(kWaiting);
    const auto digits = QStringView(text).sliced(waiting < 0 ? text.size() : waiting + kWaiting.size());
    // For "Processing: a.txt, Please wait.. 12": start 12, waiting at 19, digits "12", then end
    // steps back over ", " to 17, giving "a.txt".
    if (waiting >= start && !digits.isEmpty()
        && std::all_of(digits.cbegin(), digits.cend(), [](QChar c) { return c.isDigit(); })) {
        end = waiting;
        if (QStringView(text).first(end).endsWith(kWaitingAfterText) && end - kWaitingAfterText.size() >= start)
            end -= kWaitingAfterText.size();
    }
    return {start, end - start};
}

} // namespace brevanta::window
