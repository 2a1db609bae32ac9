#include "util/enginelog.h"

#include <QTest>

using namespace brevanta;

using namespace Qt::StringLiterals;

namespace {

QStringList g_routed;

} // namespace

class TestEngineLog final : public QObject
{
    Q_OBJECT

private slots:
    void engineMessagesGoWhereTheProgramSays();
};

void TestEngineLog::engineMessagesGoWhereTheProgramSays()
{
    routeEngineLog([](const QString &text) { g_routed.append(text); });
    qCWarning(engineLog, "%s: a notice about %s", "brevanta-cli", "caf\xc3\xa9");
    // The text alone, without the category's name.
    QCOMPARE(g_routed, QStringList{u"brevanta-cli: a notice about caf\u00E9"_s});
    // Other messages still reach the handler that was there before (here the test's own).
    QTest::ignoreMessage(QtWarningMsg, "not the engine's");
    qWarning("not the engine's");
    QCOMPARE(g_routed.size(), 1);
}

QTEST_GUILESS_MAIN(TestEngineLog)
#include "tst_enginelog.moc"
