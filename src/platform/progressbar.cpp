#include "platform/progressbar.h"

#include "util/numbers.h"

#include <algorithm>
#include <cmath>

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
    if (std::isnan(value))
        return;
    const double held = std::clamp(roundHalfEven(value), double(minimum()), double(maximum()));
    setValue(static_cast<int>(held));
}
