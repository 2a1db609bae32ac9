/*
 * Turns any double into a progress value, and keeps a value and text without a window, signalling
 * only real changes.
 */
#include "platform/progressdisplay.h"

#include "util/numbers.h"

#include <algorithm>
#include <cmath>

std::optional<int> heldProgressValue(double value, int minimum, int maximum)
{
    if (std::isnan(value))
        return std::nullopt;
    // Example: 100.5 rounds to 100, 150 is held at 100 and -3 at 0.
    return static_cast<int>(std::clamp(roundHalfEven(value), double(minimum), double(maximum)));
}

void ProgressState::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    emit textChanged(m_text);
}

void ProgressState::setProgress(double value)
{
    const std::optional<int> held = heldProgressValue(value);
    // A value that rounds to the current one sends no signal.
    if (!held || *held == m_value)
        return;
    m_value = *held;
    emit valueChanged(m_value);
}
