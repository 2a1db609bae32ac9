#include "app/form1.h"
#include "conversion/encodersource.h"
#include "platform/qtdialogs.h"
#include "platform/termination.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QtDialogs dialogs;
    const ResourceEncoderSource encoder;
    Form1 window(dialogs, encoder);
    dialogs.setOwner(&window);
    window.show();
    // Asked to end from outside: end as a close does, message boxes included.
    platform::TerminationWatch termination;
    QObject::connect(&termination, &platform::TerminationWatch::requested, &app, &QApplication::closeAllWindows);
    return app.exec();
}
