#pragma once

#include <QObject>
#include <QString>

#include <optional>

// What the bar shows when no file is being converted.
inline const QString kIdleProgressText = QStringLiteral("Progress Bar");

// A progress bar's value and free text, as long work sees it: the window's bar implements it,
// and ProgressState stands in where there is no window.
class ProgressDisplay
{
public:
    virtual ~ProgressDisplay() = default;

    virtual QString text() const = 0;
    virtual void setText(const QString &text) = 0;
    virtual int value() const = 0;
    // Any number is accepted: it is rounded (ties to even) and held within 0 to 100, so a
    // computed value above 100 never fails; NaN leaves the value as it is.
    virtual void setProgress(double value) = 0;
};

// The value setProgress() shows for a number, or nothing for NaN.
std::optional<int> heldProgressValue(double value, int minimum = 0, int maximum = 100);

// The value and text alone, with change signals.
class ProgressState final : public QObject, public ProgressDisplay
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ProgressState)

public:
    explicit ProgressState(QObject *parent = nullptr) : QObject(parent) {}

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
