#pragma once

#include "platform/progressdisplay.h"

#include <QProgressBar>

namespace brevanta::window {

// A progress bar that shows a value and a free text together. The text is shown as given:
// QProgressBar's own format would expand "%p" or "%v" inside a file name.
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

signals:
    void textChanged(const QString &text);

private:
    QString m_text;
};

} // namespace brevanta::window
