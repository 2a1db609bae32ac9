/*
 * Reads the encoder's bytes from a Qt resource, and throws FileNotFound when that resource cannot
 * be opened.
 */
#include "conversion/encodersource.h"

#include "util/failure.h"

#include <QFile>

namespace brevanta {

QByteArray ResourceEncoderSource::bytes() const
{
    QFile resource(m_resourcePath);
    if (!resource.open(QIODevice::ReadOnly))
        throw Failure(Failure::FileNotFound, QStringLiteral("The encoder is missing from the program's resources"));
    return resource.readAll();
}

} // namespace brevanta
