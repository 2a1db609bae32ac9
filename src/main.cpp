#include "app/form1.h"
#include "conversion/encodersource.h"
#include "platform/qtdialogs.h"
#include "platform/settings.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QtDialogs dialogs;
    Settings settings;
    const ResourceEncoderSource encoder;
    Form1 window(dialogs, settings, encoder);
    dialogs.setOwner(&window);
    window.show();
    return app.exec();
}
