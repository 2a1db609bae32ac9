#pragma once

#include <QHash>
#include <QObject>

class QString;
class QWidget;

namespace brevanta::window {

struct MainWindowControls;

enum class HoverAction { Reset, Hand };

// The hover rule: unless the window is busy, it shows the default pointer
// (Reset) or its custom hand (Hand). Written again on every move.
void applyHoverRule(QWidget &window, HoverAction action);

// Runs the hover rule for pointer moves over the controls it watches. A move over a control
// it does not watch (the progress bar) leaves the pointer as it was.
class HoverPointers final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HoverPointers)

public:
    explicit HoverPointers(QWidget &window);

    void watch(QWidget &control, HoverAction action);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget &m_window;
    QHash<QObject *, HoverAction> m_actions;
};

// The main window's table: the hand over the push buttons, the default pointer over the
// window, the frames, the option buttons, the text box and the list.
void watchMainWindowPointers(HoverPointers &hover, QWidget &window, const MainWindowControls &controls);

// The hand pointer file as the window's custom pointer, clicking at the hot spot the file
// names. Throws Failure when the file cannot be read as a pointer.
void loadHandPointer(QWidget &window, const QString &path);

} // namespace brevanta::window
