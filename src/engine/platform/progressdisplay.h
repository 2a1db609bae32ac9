#pragma once

#include <QString>

#include <optional>

namespace brevanta {

// What the bar shows when no file is being converted.
inline const QString kIdleProgressText = QStringLiteral("Progress Bar");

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

} // namespace brevanta
