#include "app/form1.h"
#include "conversion/encodersource.h"
#include "platform/qtdialogs.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QtDialogs dialogs;
    const ResourceEncoderSource encoder;
    Form1 window(dialogs, encoder);
    dialogs.setOwner(&window);
    window.show();
    return app.exec();
}
