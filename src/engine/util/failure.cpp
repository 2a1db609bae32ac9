/*
 * Builds the exception's fields and maps the program's own error numbers to their standard
 * descriptions. what() returns the description as UTF-8 bytes held in the object.
 */
#include "util/failure.h"

namespace brevanta {

// m_what may read m_description because members are initialised in declaration order. Its bytes
// live as long as the Failure, which what() relies on.
Failure::Failure(int number, QString description, QString details)
    : m_number(number), m_description(std::move(description)), m_details(std::move(details)),
      m_what(m_description.toUtf8())
{}

Failure::Failure(Number number) : Failure(number, standardDescription(number)) {}

QString Failure::standardDescription(int number)
{
    switch (number) {
    case InvalidArgument: return QStringLiteral("Invalid procedure call or argument");
    case Overflow: return QStringLiteral("Overflow");
    case TypeMismatch: return QStringLiteral("Type mismatch");
    case FileNotFound: return QStringLiteral("File not found");
    case PermissionDenied: return QStringLiteral("Permission denied");
    case PathFileAccess: return QStringLiteral("Path/File access error");
    case PathNotFound: return QStringLiteral("Path not found");
    case FileNameBufferTooSmall: return QStringLiteral("The file name buffer is too small for the chosen files");
    case IndexOutOfBounds: return QStringLiteral("Index out of bounds");
    }
    // Any other number, such as one given to the first constructor, gets this generic text.
    return QStringLiteral("Application-defined or object-defined error");
}

} // namespace brevanta
