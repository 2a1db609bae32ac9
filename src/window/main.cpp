#include "app/mainwindow.h"
#include "conversion/encodersource.h"
#include "logic/homepage.h"
#include "platform/settings.h"
#include "platform/stopsignals.h"
#include "platform/terminal.h"
#include "widgets/desktopopener.h"
#include "widgets/qtdialogs.h"

#include <QApplication>

#include <cstdlib>

using namespace brevanta;
using namespace brevanta::window;

int main(int argc, char *argv[])
{
    keepStandardStreamsOpen(); // before anything opens a file that could take their numbers
    // The engine's notices are lines of their own on standard error, for whoever started it.
    routeEngineLogToStandardError();
    QApplication app(argc, argv);
    // Asked to end from outside: end as a close does, message boxes included. Before the window
    // is shown (a start-up box waiting) there is nothing to end but the program itself.
    StopSignals stopSignals;
    bool shown = false;
    QObject::connect(&stopSignals, &StopSignals::stopRequested, &app, [&shown] {
        if (!shown)
            std::_Exit(0);
        QApplication::closeAllWindows();
    });
    QtDialogs dialogs;
    Settings settings;
    const ResourceEncoderSource encoder;
    TimeSeededRandom random;
    DesktopAddressOpener opener;
    MainWindow window(dialogs, settings, encoder, {random, opener, [] { QCoreApplication::exit(0); }});
    dialogs.setOwner(&window);
    window.show();
    shown = true;
    return app.exec();
}
