#include "support/fakeencoder.h"

#include "util/failure.h"

#include <QCoreApplication>

FakeEncoder::FakeEncoder(const QString &body)
    : m_script("#!/bin/sh\nsrc=$2\nfor out; do :; done\n" + body.toUtf8() + '\n')
{
}

QString FakeEncoder::writesOutput()
{
    return QStringLiteral("printf 'video of %s' \"$src\" > \"$out\"");
}

QString TestConversionHost::rowText(int row) const
{
    if (row < 1 || row > rows.size())
        throw Failure(Failure::IndexOutOfBounds);
    return rows.at(row - 1);
}

void TestConversionHost::letEventsRun()
{
    QCoreApplication::processEvents();
    if (onEvents)
        onEvents();
}
