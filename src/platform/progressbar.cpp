/*
 * A QProgressBar that paints the caller's text as given and accepts any double as its progress,
 * rounded and held within its range.
 */
#include "platform/progressbar.h"

ProgressBar::ProgressBar(QWidget *parent) : QProgressBar(parent)
{
    setRange(0, 100);
    setValue(0);
    setTextVisible(true);
    setAlignment(Qt::AlignCenter);
}

void ProgressBar::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    update();
    emit textChanged(m_text);
}

void ProgressBar::setProgress(double value)
{
    // NaN gives no held value, so the bar keeps the value it has.
    if (const std::optional<int> held = heldProgressValue(value, minimum(), maximum()))
        setValue(*held);
}
