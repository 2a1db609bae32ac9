#pragma once

#include <QProgressBar>

// A progress bar that shows a value and a free text together. The text is shown as given:
// QProgressBar's own format would expand "%p" or "%v" inside a file name.
class ProgressBar final : public QProgressBar
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ProgressBar)

public:
    explicit ProgressBar(QWidget *parent = nullptr);

    QString text() const override { return m_text; }
    void setText(const QString &text);

    // Any number is accepted: it is rounded (ties to even) and held within the bar's range,
    // so a computed value above 100 never fails.
    void setProgress(double value);

signals:
    void textChanged(const QString &text);

private:
    QString m_text;
};
