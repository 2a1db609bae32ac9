#pragma once

#include "logic/progressdisplay.h"

#include <QElapsedTimer>
#include <QProgressBar>
#include <QTimer>

namespace brevanta::window {

// A progress bar that shows a value and a free text together. The text is shown as given:
// QProgressBar's own format would expand "%p" or "%v" inside a file name. A text too long for
// the bar is shown with its file name shortened in the middle, so that "Processing: " and the
// waiting counter, the sign that a long encode is alive, always show; text() stays whole.
// Changes that come faster than a person can read are painted together: the bar paints at
// most once every kPaintInterval, the latest text and value.
class ProgressBar final : public QProgressBar, public ProgressDisplay
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ProgressBar)

public:
    explicit ProgressBar(QWidget *parent = nullptr);

    static constexpr std::chrono::milliseconds kPaintInterval{100};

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
    // Asks for a paint now, or at the end of the interval since the last one.
    void paintSoon();
    qint64 paintWait() const;
    void endHold();

    QString m_text;
    QElapsedTimer m_sincePaint;
    QTimer m_holdEnd;
    bool m_holding = false; // this bar holds its own painting back until m_holdEnd
    // The text shortened for the width it was last painted at.
    mutable QString m_shownFor;
    mutable int m_shownWidth = -1;
    mutable QFont m_shownFont;
    mutable QString m_shown;
};

} // namespace brevanta::window
