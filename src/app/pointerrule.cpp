/*
 * Sets the window-wide pointer as the mouse moves over controls. Buttons show the custom hand
 * pointer, while other watched controls and the window reset it to the default. Nothing changes
 * while the window is busy. HoverPointers filters mouse moves on each watched control and looks up
 * that control's action. LoadHandPointer loads the custom image the hand action shows, and throws
 * a Failure when the image cannot be loaded.
 */
#include "app/pointerrule.h"

#include "app/form1design.h"
#include "platform/cursorfile.h"
#include "platform/listcontrol.h"
#include "platform/pointer.h"
#include "util/failure.h"

#include <QCursor>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>

namespace {

constexpr int kInvalidPicture = 481;

} // namespace

void applyHoverRule(QWidget &window, HoverAction action)
{
    // While the window is busy its pointer is left alone, so hovering never replaces the busy
    // pointer.
    if (platform::isWindowBusy(window))
        return;
    platform::setWindowPointer(window, action == HoverAction::Hand ? platform::WindowPointer::Custom
                                                                   : platform::WindowPointer::Default);
}

HoverPointers::HoverPointers(QWidget &window) : QObject(&window), m_window(window)
{
}

void HoverPointers::watch(QWidget &control, HoverAction action)
{
    // Mouse tracking makes moves arrive with no button held, which the filter relies on.
    control.setMouseTracking(true);
    control.installEventFilter(this);
    m_actions.insert(&control, action);
}

bool HoverPointers::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::MouseMove)
        return false;
    // An unhandled move travels on to the parents; only the control under the pointer acts.
    auto *control = static_cast<QWidget *>(watched);
    const QPoint inWindow = control->mapTo(&m_window, static_cast<QMouseEvent *>(event)->position().toPoint());
    // childAt gives the deepest child under the point, or null over bare window. For example, a
    // move over Text1 also reaches Frame2 and Frame1, but only Text1 matches.
    QWidget *under = m_window.childAt(inWindow);
    if ((under ? under : &m_window) == control)
        applyHoverRule(m_window, m_actions.value(watched));
    return false;
}

void watchForm1Pointers(HoverPointers &hover, QWidget &window, const Form1Controls &c)
{
    // The list's viewport and header are watched as well as the list itself, because moves over
    // them are delivered to those widgets.
    for (QWidget *reset : {&window, static_cast<QWidget *>(c.frame1), static_cast<QWidget *>(c.frame2),
                           static_cast<QWidget *>(c.option1), static_cast<QWidget *>(c.option2),
                           static_cast<QWidget *>(c.text1), static_cast<QWidget *>(c.listView1),
                           c.listView1->viewport(), static_cast<QWidget *>(c.listView1->header())})
        hover.watch(*reset, HoverAction::Reset);
    for (QPushButton *button : {c.pushButton1, c.pushButton3, c.pushButton5, c.pushButton6, c.pushButton2,
                                c.pushButton7})
        hover.watch(*button, HoverAction::Hand);
}

void LoadHandPointer(QWidget &window, const QString &path)
{
    const std::optional<QCursor> hand = platform::loadCursor(path);
    // An unreadable or missing cursor file is reported with code 481 rather than leaving the old
    // pointer in place silently.
    if (!hand)
        throw Failure(kInvalidPicture, QStringLiteral("Invalid picture"));
    platform::setCustomPointerImage(window, *hand);
}
