/*
 * Builds the dialog, settings, encoder, random and address-opening services, hands them to the
 * main window, shows it and runs the Qt event loop. The window takes the dialogs at construction,
 * so the dialogs get the window as their owner only afterwards. A stop request from outside closes
 * all windows, the same path as a user close.
 */
#include "app/form1.h"
#include "app/loadcheck.h"
#include "conversion/encodersource.h"
#include "platform/desktopopener.h"
#include "platform/homepage.h"
#include "platform/qtdialogs.h"
#include "platform/settings.h"
#include "platform/stopsignals.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QtDialogs dialogs;
    Settings settings;
    const ResourceEncoderSource encoder;
    TimeSeededRandom random;
    DesktopAddressOpener opener;
    // The last member of the braced group is the window's quit action: it ends the event loop with
    // exit code 0.
    Form1 window(dialogs, settings, encoder, {random, opener, [] { QCoreApplication::exit(0); }});
    dialogs.setOwner(&window);
    window.show();
    // Asked to end from outside: end as a close does, message boxes included.
    StopSignals stopSignals;
    QObject::connect(&stopSignals, &StopSignals::stopRequested, &app, [] { QApplication::closeAllWindows(); });
    if (quitAfterLoadRequested())
        printLoadedStateAndQuit(window);
    // The event loop's exit code becomes the program's.
    return app.exec();
}
