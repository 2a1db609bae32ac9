/*
 * Keeps the last text and whole-number value, signalling only real changes so that spies count
 * changes.
 */
#include "recordedprogress.h"

namespace brevanta::window {

void RecordedProgress::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    emit textChanged(m_text);
}

void RecordedProgress::setProgress(double value)
{
    // A value that heldProgressValue yields no number for is ignored.
    const std::optional<int> held = heldProgressValue(value);
    if (!held || *held == m_value)
        return;
    m_value = *held;
    emit valueChanged(m_value);
}

} // namespace brevanta::window
