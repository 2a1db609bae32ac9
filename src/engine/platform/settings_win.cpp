// The native settings store on Windows: the registry, which has no file.

#include "platform/settings.h"

namespace brevanta {

QString Settings::nativeStoreFile(const QString &organisation, const QString &application)
{
    Q_UNUSED(organisation);
    Q_UNUSED(application);
    return {};
}

} // namespace brevanta
