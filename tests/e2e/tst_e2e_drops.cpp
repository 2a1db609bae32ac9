// Dropped files are listed as they come, and the run with the real encoder says why it cannot
// convert each one it cannot. The window runs as an unprivileged user, so a file it may not read
// is truly unreadable.

#include "app/mainwindow.h"
#include "conversion/encodersource.h"
#include "logic/filelist.h"
#include "support/convertingwindow.h"
#include "support/scripteddialogs.h"
#include "support/testfiles.h"
#include "support/windowworld.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <cstdio>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

using namespace brevanta;
using namespace brevanta::window;

using namespace Qt::StringLiterals;

namespace {

const QString kHelperFlag = u"--drop-and-run"_s;

// The helper: drops the given paths on a shown window, converts beside the sources and prints
// the rows, then each message box's text and details, one field a line, "--" after each box.
int dropAndRun(const QStringList &paths)
{
    ScriptedDialogs dialogs;
    WindowWorld world;
    const ResourceEncoderSource encoder;
    MainWindow form(dialogs, world.settings, encoder, world.services());
    form.show();
    QList<QUrl> urls;
    for (const QString &path : paths)
        urls.append(QUrl::fromLocalFile(path));
    form.onItemsDropped(urls);
    for (int row = 1; row <= fileRowCount(form.fileList()); ++row)
        std::printf("row\t%s\n", fileRowText(form.fileList(), row).toUtf8().constData());
    form.controls().saveBesideSourceOption->click();
    if (!convertToEnd(form))
        return 1;
    for (const Message &message : dialogs.messages())
        std::printf("%s\n%s\n--\n", message.text.toUtf8().constData(), message.details.toUtf8().constData());
    return 0;
}

} // namespace

class TestE2eDrops final : public QObject
{
    Q_OBJECT

private slots:
    void eachDroppedFileIsListedAndTheRunSaysWhy();
};

void TestE2eDrops::eachDroppedFileIsListedAndTheRunSaysWhy()
{
    QTemporaryDir dir;
    // Open to the unprivileged user, who writes the outputs beside the sources.
    QCOMPARE(::chmod(QFile::encodeName(dir.path()).constData(), 0777), 0);
    const QString clip = dir.filePath(u"clip 'one' $x.avi"_s);
    const QString locked = dir.filePath(u"locked.avi"_s);
    const QString pipe = dir.filePath(u"pipe.avi"_s);
    const QString gone = dir.filePath(u"gone.avi"_s);
    QVERIFY(testfiles::makeAvi(clip, 0.5));
    QVERIFY(QFile::copy(clip, locked));
    QCOMPARE(::chmod(QFile::encodeName(clip).constData(), 0644), 0);
    QCOMPARE(::chmod(QFile::encodeName(locked).constData(), 0), 0);
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0666), 0);
    const QStringList dropped{locked, pipe, gone, clip};

    QProcess helper;
    QStringList arguments{QCoreApplication::applicationFilePath(), kHelperFlag};
    arguments += dropped;
    if (::geteuid() == 0)
        arguments = QStringList{u"--reuid=65534"_s, u"--regid=65534"_s, u"--clear-groups"_s} + arguments;
    helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    helper.start(::geteuid() == 0 ? u"setpriv"_s : arguments.takeFirst(), arguments);
    QVERIFY(helper.waitForFinished(300000));
    QCOMPARE(helper.exitCode(), 0);
    const QString output = QString::fromUtf8(helper.readAllStandardOutput());

    QStringList rows;
    for (const QString &line : output.split(u'\n')) {
        if (line.startsWith(u"row\t"_s))
            rows.append(line.mid(4));
    }
    QCOMPARE(rows, dropped);
    // One box for each file the run could not convert, naming it and the cause; then "Done.".
    const QStringList boxes = output.section(u'\n', rows.size()).split(u"\n--\n"_s, Qt::SkipEmptyParts);
    QCOMPARE(boxes.size(), 4);
    const QList<QPair<QString, QString>> expected{
        {locked, u"Permission denied"_s}, {pipe, u"named pipe"_s}, {gone, u"does not exist"_s}};
    for (qsizetype i = 0; i < expected.size(); ++i) {
        QVERIFY2(boxes.at(i).startsWith(u"Failed to convert avi "_s + expected.at(i).first + u'.'),
                 qPrintable(boxes.at(i)));
        QVERIFY2(boxes.at(i).contains(expected.at(i).second), qPrintable(boxes.at(i)));
    }
    QCOMPARE(boxes.last().trimmed(), u"Done."_s);
    QVERIFY(QFileInfo(dir.filePath(u"clip 'one' $x.wmv"_s)).size() > 0);
    QVERIFY(!QFileInfo::exists(dir.filePath(u"locked.wmv"_s)));
}

int main(int argc, char *argv[])
{
    if (argc >= 2 && QString::fromLocal8Bit(argv[1]) == kHelperFlag) {
        QApplication app(argc, argv);
        QStringList paths;
        for (int i = 2; i < argc; ++i)
            paths.append(QString::fromLocal8Bit(argv[i]));
        return dropAndRun(paths);
    }
    QApplication app(argc, argv);
    TestE2eDrops test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_e2e_drops.moc"
