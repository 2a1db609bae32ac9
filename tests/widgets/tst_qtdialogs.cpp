#include "widgets/qtdialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <functional>

using namespace brevanta;
using namespace brevanta::window;

using namespace Qt::StringLiterals;

namespace {

// Shows the message with the real box; `act` gets the box once it is up and must close it.
MessageAnswer showWithRealBox(const Message &message, const std::function<void(QMessageBox &)> &act)
{
    QtDialogs dialogs;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        poll.stop();
        act(*box);
    });
    poll.start();
    return dialogs.showMessage(message);
}

QPushButton *detailsButton(QMessageBox &box)
{
    for (QAbstractButton *button : box.buttons())
        if (box.buttonRole(button) == QMessageBox::ActionRole)
            return qobject_cast<QPushButton *>(button);
    return nullptr;
}

} // namespace

class TestQtDialogs final : public QObject
{
    Q_OBJECT

private slots:
    void enterAfterShowingDetails_data();
    void enterAfterShowingDetails();
};

void TestQtDialogs::enterAfterShowingDetails_data()
{
    QTest::addColumn<int>("buttons");
    QTest::addColumn<int>("expected");
    QTest::newRow("OK") << int(MessageButtons::Ok) << int(MessageAnswer::Ok);
    QTest::newRow("Yes and No") << int(MessageButtons::YesNo) << int(MessageAnswer::Yes);
}

// The details opened by a click, Enter still presses the box's own button and closes it.
void TestQtDialogs::enterAfterShowingDetails()
{
    QFETCH(int, buttons);
    QFETCH(int, expected);
    Message message{u"Failed to convert avi /v/clip.avi."_s};
    message.buttons = MessageButtons(buttons);
    message.details = u"the encoder said why"_s;
    bool detailsOpened = false;
    bool focusOnDetails = false;
    bool detailsWide = false;
    bool closedByEnter = false;
    const MessageAnswer answer = showWithRealBox(message, [&](QMessageBox &box) {
        QPushButton *details = detailsButton(box);
        QVERIFY(details);
        box.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&box));
        const QString closedLabel = details->text();
        details->setFocus(Qt::MouseFocusReason); // as the click gives it
        QTest::mouseClick(details, Qt::LeftButton);
        detailsOpened = details->text() != closedLabel;
        // Opened, the details read as lines, not a few words each (the box is as wide as "Done.").
        const auto *text = box.findChild<QTextEdit *>();
        detailsWide = text && text->isVisible() && text->width() >= 60 * text->fontMetrics().averageCharWidth();
        focusOnDetails = QApplication::focusWidget() == details;
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &box, Qt::Key_Return);
        closedByEnter = !box.isVisible();
        if (!closedByEnter)
            box.reject();
    });
    QVERIFY(detailsOpened);
    QVERIFY(detailsWide);
    QVERIFY(focusOnDetails);
    QVERIFY(closedByEnter);
    QCOMPARE(int(answer), expected);
}

QTEST_MAIN(TestQtDialogs)
#include "tst_qtdialogs.moc"
