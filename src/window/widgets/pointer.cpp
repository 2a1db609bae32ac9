/*
 * Keeps each window's pointer choice, busy flag and custom image as dynamic properties on the
 * widget itself and turns the choice into a cursor. setWindowPointer records the choice and sets
 * the cursor, windowPointer reads it back, setWindowBusy stores the flag and then sets the
 * pointer, and setCustomPointerImage changes the cursor only while Custom is showing.
 */
#include "widgets/pointer.h"

#include <QCursor>
#include <QVariant>
#include <QWidget>

namespace brevanta::window {

namespace {

// Kept on the window itself, so every window has its own pointer value and image.
constexpr char kPointerProperty[] = "brevantaWindowPointer";
constexpr char kCustomImageProperty[] = "brevantaCustomPointer";
// Stored apart from the pointer, so the flag stays true even if the pointer is later switched to
// Custom.
constexpr char kBusyProperty[] = "brevantaBusy";

} // namespace

void setWindowPointer(QWidget &window, WindowPointer pointer)
{
    window.setProperty(kPointerProperty, static_cast<int>(pointer));
    switch (pointer) {
    case WindowPointer::Default: window.setCursor(Qt::ArrowCursor); break;
    case WindowPointer::Busy: window.setCursor(Qt::WaitCursor); break;
    case WindowPointer::Custom:
        // Custom with no image yet shows the arrow until setCustomPointerImage supplies one.
        if (const QVariant image = window.property(kCustomImageProperty); image.isValid())
            window.setCursor(image.value<QCursor>());
        else
            window.setCursor(Qt::ArrowCursor);
        break;
    }
}

WindowPointer windowPointer(const QWidget &window)
{
    // A widget whose cursor was unset reports Default, whatever the stored property holds.
    if (!window.testAttribute(Qt::WA_SetCursor))
        return WindowPointer::Default;
    const QVariant value = window.property(kPointerProperty);
    if (value.isValid())
        return static_cast<WindowPointer>(value.toInt());
    // With no stored choice, a wait cursor set directly on the widget still reads as Busy.
    return window.cursor().shape() == Qt::WaitCursor ? WindowPointer::Busy : WindowPointer::Default;
}

void setWindowBusy(QWidget &window, bool busy)
{
    window.setProperty(kBusyProperty, busy);
    setWindowPointer(window, busy ? WindowPointer::Busy : WindowPointer::Default);
}

bool isWindowBusy(const QWidget &window)
{
    return window.property(kBusyProperty).toBool();
}

void setCustomPointerImage(QWidget &window, const QCursor &image)
{
    window.setProperty(kCustomImageProperty, QVariant::fromValue(image));
    if (windowPointer(window) == WindowPointer::Custom)
        window.setCursor(image);
}

bool hasCustomPointerImage(const QWidget &window)
{
    return window.property(kCustomImageProperty).isValid();
}

} // namespace brevanta::window
