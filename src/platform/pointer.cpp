/*
 * Sets a window's mouse pointer from WindowPointer and reads it back, so the hourglass can serve
 * as the window's busy mark.
 */
#include "platform/pointer.h"

#include <QCursor>
#include <QWidget>

namespace platform {

void setWindowPointer(QWidget &window, WindowPointer pointer)
{
    switch (pointer) {
    case WindowPointer::Default:
        window.setCursor(Qt::ArrowCursor);
        break;
    case WindowPointer::Busy:
        window.setCursor(Qt::WaitCursor);
        break;
    }
}

WindowPointer windowPointer(const QWidget &window)
{
    // Only a pointer set on this widget itself counts; one it inherits from a parent reads as
    // Default, even the hourglass.
    if (!window.testAttribute(Qt::WA_SetCursor))
        return WindowPointer::Default;
    return window.cursor().shape() == Qt::WaitCursor ? WindowPointer::Busy : WindowPointer::Default;
}

} // namespace platform
