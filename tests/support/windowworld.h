#pragma once

#include "app/mainwindow.h"
#include "platform/settings.h"
#include "support/startupfakes.h"

#include <QTemporaryDir>

namespace brevanta::window {

// What a window under test stands in: a settings store in a temporary folder, a home page draw
// that never opens anything, and an ending that only counts.
struct WindowWorld
{
    QTemporaryDir dir;
    QString storeFile = dir.filePath(QStringLiteral("Tavorin/Brevanta.conf"));
    Settings settings{storeFile};
    ScriptedRandom random;
    RecordingOpener opener;
    int endings = 0;
    QString programFolder = dir.filePath(QStringLiteral("program"));

    MainWindowServices services()
    {
        return {random, opener, [this] { ++endings; }, programFolder};
    }
};

} // namespace brevanta::window
