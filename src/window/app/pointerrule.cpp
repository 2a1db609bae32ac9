/*
 * Sets the window's pointer as the mouse moves. HoverPointers filters move events on the controls
 * it watches and remembers each control's HoverAction. It runs applyHoverRule only for the control
 * actually under the pointer. loadHandPointer supplies the image that the rule's custom pointer
 * shows.
 */
#include "app/pointerrule.h"

#include "app/mainwindowdesign.h"
#include "util/failure.h"
#include "widgets/cursorfile.h"
#include "widgets/listcontrol.h"
#include "widgets/pointer.h"

#include <QCursor>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>

namespace brevanta::window {

namespace {

constexpr int kInvalidPicture = 481;

} // namespace

// A busy window keeps the pointer it has, so a move never replaces the busy pointer.
void applyHoverRule(QWidget &window, HoverAction action)
{
    if (isWindowBusy(window))
        return;
    setWindowPointer(window, action == HoverAction::Hand ? WindowPointer::Custom : WindowPointer::Default);
}

HoverPointers::HoverPointers(QWidget &window) : QObject(&window), m_window(window) {}

// Mouse tracking lets moves arrive with no button held; watching a control again replaces its
// action.
void HoverPointers::watch(QWidget &control, HoverAction action)
{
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
    QWidget *under = m_window.childAt(inWindow);
    // For example, a move over the list's viewport reaches the viewport's filter, where childAt
    // finds the viewport and the rule runs. The move then travels up to the list, whose filter
    // finds the viewport rather than itself and does nothing. Returning false lets each control
    // still receive its moves.
    if ((under ? under : &m_window) == control)
        applyHoverRule(m_window, m_actions.value(watched));
    return false;
}

void watchMainWindowPointers(HoverPointers &hover, QWidget &window, const MainWindowControls &c)
{
    // The viewport and header are child widgets of their own, and childAt returns them over the
    // list's area, so they are watched as well as the list.
    const QList<QWidget *> resetting{&window,
                                     c.saveOptionGroup,
                                     c.outputFolderGroup,
                                     c.saveIntoFolderOption,
                                     c.saveBesideSourceOption,
                                     c.outputFolderEdit,
                                     c.fileListView,
                                     c.fileListView->viewport(),
                                     c.fileListView->header()};
    for (QWidget *reset : resetting)
        hover.watch(*reset, HoverAction::Reset);
    for (QPushButton *button : {c.addFilesButton, c.addAllInFolderButton, c.clearListButton, c.loadSamplesButton,
                                c.startButton, c.browseButton})
        hover.watch(*button, HoverAction::Hand);
}

void loadHandPointer(QWidget &window, const QString &path)
{
    const std::optional<QCursor> hand = loadCursor(path);
    // An unreadable file throws and leaves the window's pointer image as it was.
    if (!hand)
        throw Failure(kInvalidPicture, QStringLiteral("Invalid picture"));
    setCustomPointerImage(window, *hand);
}

} // namespace brevanta::window
