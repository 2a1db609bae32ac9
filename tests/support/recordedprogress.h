#pragma once

#include "logic/progressdisplay.h"

#include <QObject>

namespace brevanta::window {

// A progress display without a window: the value and text alone, with change signals.
class RecordedProgress final : public QObject, public ProgressDisplay
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RecordedProgress)

public:
    explicit RecordedProgress(QObject *parent = nullptr) : QObject(parent) {}

    QString text() const override { return m_text; }
    void setText(const QString &text) override;
    int value() const override { return m_value; }
    void setProgress(double value) override;

signals:
    void textChanged(const QString &text);
    void valueChanged(int value);

private:
    QString m_text;
    int m_value = 0;
};

} // namespace brevanta::window
