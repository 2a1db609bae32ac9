/*
 * Checks ErrorTrap, which runs a procedure's numbered lines as lambdas, catches whatever a line
 * throws, shows one message box per failure through the dialogs object and then goes on with the
 * next line. ScriptedDialogs records each message instead of showing it, so a test can check the
 * text, title, icon and buttons afterwards. The cases cover several things. A condition passed to
 * test() that throws counts as true. Repeated failures on one line each get a box. Exceptions that
 * are not Failure are reported too. With nested traps only the innermost one reports. An
 * interceptor ends the procedure, after which line() and test() do nothing.
 */
#include "logic/errortrap.h"
#include "support/scripteddialogs.h"
#include "util/failure.h"

#include <QTest>

#include <stdexcept>

using namespace brevanta;
using namespace brevanta::window;

using namespace Qt::StringLiterals;

namespace {

// The location ends with a blank because the trap appends "at line N" directly after it, as the
// expected text below shows.
const QString kLocation = u"in Ostrelle2021/08/31.Form1.PushButton1_Click "_s;

// A routine without a trap of its own: its failure abandons the rest of it.
void untrappedRoutine(QStringList &steps)
{
    steps.append(u"routine start"_s);
    // The throw leaves this routine, so the code that called it from a trapped line is abandoned
    // as well.
    throw Failure(Failure::FileNotFound);
}

} // namespace

class TestErrorTrap final : public QObject
{
    Q_OBJECT

private slots:
    void failureShowsReportAndResumes();
    void failingConditionCountsAsPassed();
    void everyFailureGetsItsOwnBox();
    void otherExceptionsAreReportedToo();
    void innermostTrapReports();
    void interceptorEndsTheProcedure();
};

void TestErrorTrap::failureShowsReportAndResumes()
{
    ScriptedDialogs dialogs;
    QStringList steps;
    {
        // The trap lives in its own block, so the checks below run after it has been destroyed.
        ErrorTrap trap(dialogs, kLocation);
        trap.line(102, [&] { steps.append(u"102"_s); });
        trap.line(104, [&] {
            untrappedRoutine(steps);
            steps.append(u"after the call"_s);
        });
        trap.line(106, [&] { steps.append(u"106"_s); });
    }
    QCOMPARE(steps, QStringList({u"102"_s, u"routine start"_s, u"106"_s}));
    const QList<Message> messages = dialogs.messages();
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages.first().text, u"File not found\r\nin Ostrelle2021/08/31.Form1.PushButton1_Click at line 104\r\r"
                                    "Please email screenshot of this message to support@brevanta.example"_s);
    QCOMPARE(messages.first().title, u"Application Error"_s);
    QCOMPARE(messages.first().icon, MessageIcon::Exclamation);
    QCOMPARE(messages.first().buttons, MessageButtons::Ok);
}

void TestErrorTrap::failingConditionCountsAsPassed()
{
    ScriptedDialogs dialogs;
    ErrorTrap trap(dialogs, kLocation);
    bool guardedRan = false;
    // The condition throws, so the trap reports the failure and returns true, and the guarded
    // statement runs.
    if (trap.test(142, []() -> bool { throw Failure(Failure::Overflow); }))
        guardedRan = true;
    QVERIFY(guardedRan);
    // A condition that simply returns false gives false and no report, so only the failure at 142
    // produced a message.
    QVERIFY(!trap.test(144, [] { return false; }));
    QCOMPARE(dialogs.messages().size(), 1);
    QVERIFY(dialogs.messages().first().text.startsWith(u"Overflow\r\n"_s + kLocation + u"at line 142\r\r"_s));
}

void TestErrorTrap::everyFailureGetsItsOwnBox()
{
    ScriptedDialogs dialogs;
    ErrorTrap trap(dialogs, kLocation);
    // The same line fails three times and each failure is shown on its own; currentLine then still
    // reads the last line run.
    for (int pass = 0; pass < 3; ++pass)
        trap.line(120, [] { throw Failure(Failure::PathNotFound); });
    QCOMPARE(dialogs.messages().size(), 3);
    QCOMPARE(trap.currentLine(), 120);
}

void TestErrorTrap::otherExceptionsAreReportedToo()
{
    ScriptedDialogs dialogs;
    ErrorTrap trap(dialogs, kLocation);
    // A std::exception is reported with its what() text as the description.
    trap.line(100, [] { throw std::runtime_error("disk on fire"); });
    QVERIFY(dialogs.messageTexts().first().startsWith(u"disk on fire\r\n"_s));
}

void TestErrorTrap::innermostTrapReports()
{
    ScriptedDialogs dialogs;
    const QString inner = u"in DorvekTitle2021/08/31.AddFolder.GetSubDirectories2016 "_s;
    bool outerWentOn = false;
    ErrorTrap outer(dialogs, kLocation);
    // The nested trap catches and reports the failure itself, so the outer lambda carries on and
    // the outer trap has nothing to report.
    outer.line(110, [&] {
        ErrorTrap nested(dialogs, inner);
        nested.line(150, [] { throw Failure(Failure::PermissionDenied); });
        outerWentOn = true;
    });
    QVERIFY(outerWentOn);
    QCOMPARE(dialogs.messages().size(), 1);
    QVERIFY(dialogs.messageTexts().first().contains(inner + u"at line 150"_s));
}

void TestErrorTrap::interceptorEndsTheProcedure()
{
    ScriptedDialogs dialogs;
    ErrorTrap trap(dialogs, kLocation);
    // The interceptor claims failures by number. The failure at 102 is not claimed and is shown.
    // The test expects the one at 104 to be claimed, which ends the procedure without a message.
    trap.setInterceptor([](const Failure &failure) { return failure.number() == 20476; });
    bool later = false;
    trap.line(102, [] { throw Failure(Failure::InvalidArgument); }); // not intercepted: reported
    trap.line(104, [] { throw Failure(Failure::FileNameBufferTooSmall); });
    // Once the procedure has ended, line() skips its lambda and test() returns false without
    // running the condition.
    trap.line(106, [&] { later = true; });
    QVERIFY(!trap.test(108, [] { return true; }));
    QVERIFY(!later);
    QVERIFY(trap.ended());
    QCOMPARE(dialogs.messages().size(), 1);
}

QTEST_GUILESS_MAIN(TestErrorTrap)
#include "tst_errortrap.moc"
