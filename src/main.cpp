#include "app/form1.h"
#include "app/loadcheck.h"
#include "conversion/encodersource.h"
#include "platform/desktopopener.h"
#include "platform/events.h"
#include "platform/homepage.h"
#include "platform/qtdialogs.h"
#include "platform/settings.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QtDialogs dialogs;
    Settings settings;
    const ResourceEncoderSource encoder;
    TimeSeededRandom random;
    DesktopAddressOpener opener;
    Form1 window(dialogs, settings, encoder, {random, opener, platform::endProgramAtOnce});
    dialogs.setOwner(&window);
    window.show();
    if (quitAfterLoadRequested())
        printLoadedStateAndQuit(window);
    return app.exec();
}
