// The native settings store on Linux: a file under the user's configuration folder.

#include "platform/settings.h"

#include <QStandardPaths>

namespace brevanta {

QString Settings::nativeStoreFile(const QString &organisation, const QString &application)
{
    // Where the native store keeps a user's file; named here so that its kind is known before
    // anything opens it.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + u'/' + organisation + u'/'
           + application + QStringLiteral(".conf");
}

} // namespace brevanta
