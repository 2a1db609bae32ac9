#pragma once

#include <QString>

#include <optional>

namespace brevanta::window {

// What the bar shows when no file is being converted.
inline const QString kIdleProgressText = QStringLiteral("Progress Bar");
// What it shows before the name of the file being converted.
inline const QString kProcessingProgressText = QStringLiteral("Processing: ");

// The waiting text: the bar text, ", " when it is not empty, "Please wait.. " and the counter.
QString waitingText(const QString &barText, int counter);

// The part of a bar text that a bar too narrow for it shortens: what stands between
// "Processing: " and the waiting counter (a file name), or the whole text without them.
struct ShortenablePart
{
    qsizetype start = 0;
    qsizetype length = 0;
};
ShortenablePart shortenablePart(const QString &text);

// A progress bar's value and free text, as long work sees it: the window's bar implements it.
class ProgressDisplay
{
public:
    virtual ~ProgressDisplay() = default;

    virtual QString text() const = 0;
    virtual void setText(const QString &text) = 0;
    virtual int value() const = 0;
    // Any number is accepted: it is rounded (ties to even) and held within 0 to 100, so a
    // computed value above 100 never fails; NaN leaves the value as it is.
    virtual void setProgress(double value) = 0;
};

// The value setProgress() shows for a number, or nothing for NaN.
std::optional<int> heldProgressValue(double value, int minimum = 0, int maximum = 100);

} // namespace brevanta::window
