#pragma once

#include "platform/progressdisplay.h"

#include <QProgressBar>

namespace brevanta::window {

// A progress bar that shows a value and a free text together. The text is shown as given:
// QProgressBar's own format would expand "%p" or "%v" inside a file name. A text too long for
// the bar is shown with its file name shortened in the middle, so that "Processing: " and the
// waiting counter, the sign that a long encode is alive, always show; text() stays whole.
class ProgressBar final : public QProgressBar, public ProgressDisplay
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ProgressBar)

public:
    explicit ProgressBar(QWidget *parent = nullptr);

    QString text() const override { return m_text; }
    void setText(const QString &text) override;
    int value() const override { return QProgressBar::value(); }
    void setProgress(double value) override;

    // The text as the bar paints it at its present width.
    QString shownText() const;

signals:
    void textChanged(const QString &text);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
};

} // namespace brevanta::window
