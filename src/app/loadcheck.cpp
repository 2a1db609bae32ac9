/*
 * Supports the quit-after-load check. One function reads the environment variable. The other
 * queues a print of the window's title, icon, pointer and output-location state to standard
 * output, then quits the application.
 */
#include "app/loadcheck.h"

#include "app/form1.h"
#include "platform/pointer.h"

#include <QApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTextStream>
#include <QTimer>

namespace {

QString yesNo(bool value)
{
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

} // namespace

bool quitAfterLoadRequested()
{
    return qEnvironmentVariableIsSet("BREVANTA_QUIT_AFTER_LOAD");
}

void printLoadedStateAndQuit(const Form1 &window)
{
    // A zero-delay timer runs once the event loop starts, after the window has been shown. Using
    // the window as context drops the call if the window is destroyed first.
    QTimer::singleShot(0, &window, [&window] {
        const Form1Controls &c = window.controls();
        QTextStream out(stdout);
        out << "Caption=" << window.windowTitle() << '\n'
            << "ApplicationTitle=" << QApplication::applicationDisplayName() << '\n'
            << "Icon=" << yesNo(!window.windowIcon().isNull()) << '\n'
            << "HandPointer=" << yesNo(platform::hasCustomPointerImage(window)) << '\n'
            << "Text1=" << c.text1->text() << '\n'
            << "Option1=" << yesNo(c.option1->isChecked()) << '\n'
            << "Option2=" << yesNo(c.option2->isChecked()) << '\n'
            << "Frame2=" << yesNo(c.frame2->isEnabled()) << '\n';
        out.flush();
        QCoreApplication::quit();
    });
}
