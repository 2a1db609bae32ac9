// The window as a screen reader gets it: the accessibility tree read over the real AT-SPI bus,
// from another process, as assistive technology reads it. Runs on a desktop of its own
// (support/desktopsession.sh).

#include "app/mainwindow.h"
#include "conversion/encodersource.h"
#include "support/scripteddialogs.h"
#include "support/windowworld.h"
#include "widgets/progressbar.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

using namespace brevanta;
using namespace brevanta::window;

using namespace Qt::StringLiterals;

namespace {

// Debian's interpreter first: the accessibility bindings come from its packages.
QString python()
{
    return QFileInfo::exists(u"/usr/bin/python3"_s) ? u"/usr/bin/python3"_s : u"python3"_s;
}

// The program's tree on the bus. The reader asks this process while it waits here, so the
// event loop runs meanwhile.
QJsonObject treeOnTheBus(QString *error)
{
    QProcess reader;
    reader.start(python(),
                 {QStringLiteral(BREVANTA_ACCESSIBLE_TREE), QString::number(QCoreApplication::applicationPid())});
    if (!reader.waitForStarted()) {
        *error = u"the reader did not start: "_s + reader.errorString();
        return {};
    }
    if (!QTest::qWaitFor([&] { return reader.state() == QProcess::NotRunning; }, 120000)) {
        reader.kill();
        reader.waitForFinished();
    }
    const QJsonDocument tree = QJsonDocument::fromJson(reader.readAllStandardOutput());
    if (reader.exitStatus() != QProcess::NormalExit || reader.exitCode() != 0 || !tree.isObject())
        *error = u"the reader failed: "_s + QString::fromLocal8Bit(reader.readAllStandardError());
    return tree.object();
}

void collect(const QJsonObject &node, QList<QJsonObject> &all)
{
    all.append(node);
    for (const QJsonValue &child : node.value(u"children"_s).toArray())
        collect(child.toObject(), all);
}

bool hasState(const QJsonObject &node, const QString &state)
{
    return node.value(u"states"_s).toArray().contains(state);
}

// The node of this role and name under the window; an empty object when there is none or more.
QJsonObject only(const QList<QJsonObject> &nodes, const QString &role, const QString &name)
{
    QJsonObject found;
    int count = 0;
    for (const QJsonObject &node : nodes) {
        if (node.value(u"role"_s).toString() == role && node.value(u"name"_s).toString() == name) {
            found = node;
            ++count;
        }
    }
    return count == 1 ? found : QJsonObject();
}

QString describe(const QJsonObject &node)
{
    return node.value(u"role"_s).toString() + u" \""_s + node.value(u"name"_s).toString() + u'"';
}

} // namespace

class TestAccessibility final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void everyControlHasAName();
    void listAndBarTellWhatTheyHold();

private:
    // The program's window on the bus, and every node below it.
    QList<QJsonObject> windowOnTheBus();

    ScriptedDialogs m_dialogs;
    ResourceEncoderSource m_encoder;
    WindowWorld m_world;
    std::unique_ptr<MainWindow> m_form;
};

void TestAccessibility::initTestCase()
{
    if (QGuiApplication::platformName() != u"xcb"_s)
        QSKIP("needs a desktop session: run through support/desktopsession.sh, as ctest does");
    m_form = std::make_unique<MainWindow>(m_dialogs, m_world.settings, m_encoder, m_world.services());
    for (const QString &row : {u"/clips/one.avi"_s, u"/clips/\"two\" $x ü.avi"_s, u"/clips/three.avi"_s})
        m_form->fileList().addRow(row);
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
}

QList<QJsonObject> TestAccessibility::windowOnTheBus()
{
    QString error;
    const QJsonObject program = treeOnTheBus(&error);
    if (!error.isEmpty()) {
        qWarning("%s", qPrintable(error));
        return {};
    }
    // The window is the program's one top-level frame, named by its caption.
    const QJsonArray windows = program.value(u"children"_s).toArray();
    if (windows.size() != 1) {
        qWarning("%d top-level objects on the bus", int(windows.size()));
        return {};
    }
    QList<QJsonObject> nodes;
    collect(windows.first().toObject(), nodes);
    return nodes;
}

void TestAccessibility::everyControlHasAName()
{
    const QList<QJsonObject> nodes = windowOnTheBus();
    QVERIFY(!nodes.isEmpty());
    const QJsonObject window = nodes.first();
    QCOMPARE(describe(window), u"frame \"Brevanta\""_s);

    QStringList focusable;
    QStringList unnamed;
    for (const QJsonObject &node : nodes) {
        if (!hasState(node, u"focusable"_s))
            continue;
        focusable.append(describe(node));
        if (node.value(u"name"_s).toString().trimmed().isEmpty())
            unnamed.append(describe(node));
    }
    QVERIFY2(unnamed.isEmpty(), qPrintable(u"focusable without a name: "_s + unnamed.join(u", "_s)));
    // Every control the user can reach stands there, by the name a screen reader speaks.
    for (const QString &control :
         {u"tree \"Files to convert\""_s, u"push button \"Add AVI File(s)\""_s,
          u"push button \"Add All AVI File(s) In Folder\""_s, u"push button \"Clear List\""_s,
          u"push button \"Load Sample/Example Files\""_s, u"push button \"Start Converting\""_s,
          u"text \"Output folder\""_s, u"push button \"Choose output folder\""_s,
          u"radio button \"Save results to this folder:\""_s,
          u"radio button \"Save results in folder of original file\""_s})
        QVERIFY2(focusable.contains(control), qPrintable(control + u" is not among: "_s + focusable.join(u", "_s)));
}

void TestAccessibility::listAndBarTellWhatTheyHold()
{
    QList<QJsonObject> nodes = windowOnTheBus();
    QVERIFY(!nodes.isEmpty());
    QCOMPARE(only(nodes, u"tree"_s, u"Files to convert"_s).value(u"description"_s).toString(), u"3 files"_s);
    QJsonObject bar = only(nodes, u"progress bar"_s, u"Progress"_s);
    QCOMPARE(bar.value(u"description"_s).toString(), u"Progress Bar"_s);
    QCOMPARE(bar.value(u"value"_s).toDouble(), 0.0);

    // What a run shows, as it shows it.
    m_form->controls().progressBar->setText(u"Processing: \"two\" $x ü.avi"_s);
    m_form->controls().progressBar->setProgress(40);
    m_form->fileList().removeRow(3);
    nodes = windowOnTheBus();
    QVERIFY(!nodes.isEmpty());
    QCOMPARE(only(nodes, u"tree"_s, u"Files to convert"_s).value(u"description"_s).toString(), u"2 files"_s);
    bar = only(nodes, u"progress bar"_s, u"Progress"_s);
    QCOMPARE(bar.value(u"description"_s).toString(), u"Processing: \"two\" $x ü.avi"_s);
    QCOMPARE(bar.value(u"value"_s).toDouble(), 40.0);
    m_form->fileList().clear();
    nodes = windowOnTheBus();
    QCOMPARE(only(nodes, u"tree"_s, u"Files to convert"_s).value(u"description"_s).toString(), u"No files"_s);
}

QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
