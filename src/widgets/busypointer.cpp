/*
 * Shows the hourglass over each child control of a window while keeping each control's own pointer
 * to put back. coverControlsWithBusyPointer switches this on by creating one BusyCover as a direct
 * child of the window and off by deleting it. The cover records each control's pointer and filters
 * its CursorChange events, so a pointer the control sets while covered is recorded and covered
 * again. m_applying marks the cover's own setCursor calls so that its filter ignores them.
 */
#include "widgets/busypointer.h"

#include <QCursor>
#include <QEvent>
#include <QHash>
#include <QPointer>
#include <QWidget>

#include <optional>

namespace {

// Lives on the window while it is busy; a control's own pointer is what it set itself.
class BusyCover final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BusyCover)

public:
    explicit BusyCover(QWidget &window) : QObject(&window)
    {
        // Only the children present now are covered; a control added later keeps its own pointer.
        for (QWidget *control : window.findChildren<QWidget *>())
            cover(*control);
    }

    ~BusyCover() override
    {
        for (auto it = m_own.cbegin(); it != m_own.cend(); ++it) {
            QWidget *control = it.key();
            // The filter is removed and m_applying is set, so restoring the pointer is not
            // recorded as the control's own.
            control->removeEventFilter(this);
            m_applying = true;
            // No recorded pointer means the control had none of its own, so it goes back to
            // inheriting one.
            if (it.value())
                control->setCursor(*it.value());
            else
                control->unsetCursor();
            m_applying = false;
        }
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::CursorChange && !m_applying) {
            auto *control = static_cast<QWidget *>(watched);
            // A pointer someone else set replaces the recorded one and the hourglass goes back
            // over it.
            m_own.insert(control, ownPointer(*control));
            showBusy(*control);
        }
        // The event always goes on to the control.
        return false;
    }

private:
    static std::optional<QCursor> ownPointer(const QWidget &control)
    {
        if (!control.testAttribute(Qt::WA_SetCursor))
            return std::nullopt;
        return control.cursor();
    }

    void cover(QWidget &control)
    {
        m_own.insert(&control, ownPointer(control));
        control.installEventFilter(this);
        // The entry goes when its control is destroyed, so the destructor never touches a dead
        // widget.
        connect(&control, &QObject::destroyed, this, [this](QObject *gone) {
            m_own.remove(static_cast<QWidget *>(gone));
        });
        showBusy(control);
    }

    void showBusy(QWidget &control)
    {
        m_applying = true;
        control.setCursor(Qt::WaitCursor);
        m_applying = false;
    }

    QHash<QWidget *, std::optional<QCursor>> m_own;
    bool m_applying = false;
};

} // namespace

void coverControlsWithBusyPointer(QWidget &window, bool on)
{
    // Only direct children are searched, so a window has at most one cover; switching on twice
    // keeps the first cover and the pointers it recorded.
    auto *cover = window.findChild<BusyCover *>(QString(), Qt::FindDirectChildrenOnly);
    if (on && !cover)
        new BusyCover(window);
    else if (!on)
        delete cover;
}

#include "busypointer.moc"
