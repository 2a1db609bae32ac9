#include "widgets/progressbar.h"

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
    const std::optional<int> held = heldProgressValue(value, minimum(), maximum());
    if (!held || *held == QProgressBar::value())
        return;
    // QProgressBar paints itself at once on a new value, and again for the text set next; held
    // back, the bar is painted once, with the text, at the next pass of the event loop.
    const bool painting = updatesEnabled();
    setUpdatesEnabled(false);
    setValue(*held);
    if (painting)
        setUpdatesEnabled(true);
}
