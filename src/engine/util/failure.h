#pragma once

#include <QString>

#include <exception>

namespace brevanta {

// The one exception every failing operation throws. The number matters where a handler looks
// at it (the file dialog's buffer-full case); the error report shows only the description.
class Failure final : public std::exception
{
public:
    // Numbers the program itself raises, with the classic run-time error meanings.
    enum Number : int {
        InvalidArgument = 5,
        Overflow = 6,
        TypeMismatch = 13,
        FileNotFound = 53,
        PermissionDenied = 70,
        PathFileAccess = 75,
        PathNotFound = 76,
        FileNameBufferTooSmall = 20476,
        IndexOutOfBounds = 35600,
    };

    Failure(int number, QString description, QString details = {});
    explicit Failure(Number number); // with the standard description of that number

    int number() const noexcept { return m_number; }
    const QString &description() const noexcept { return m_description; }
    // What the report box's details add (the file concerned, why); may be empty.
    const QString &details() const noexcept { return m_details; }
    const char *what() const noexcept override { return m_what.constData(); }

    static QString standardDescription(int number);

private:
    int m_number;
    QString m_description;
    QString m_details;
    QByteArray m_what;
};

} // namespace brevanta
