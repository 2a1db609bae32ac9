#include "conversion/encodercommand.h"
#include "conversion/outputrule.h"
#include "platform/directories.h"
#include "support/fetched.h"

#include <QTest>

using namespace brevanta;

using namespace Qt::StringLiterals;

namespace {

// The command as one line with its two paths quoted, to read its words and order at a glance.
QString commandLine(const QString &encoderPath, const QString &source, const QString &output, QChar separator)
{
    const ChildCommand command = encoderCommand(encoderPath, source, output, separator);
    const QString sourceArgument = encoderFileArgument(source, separator);
    const QString outputArgument = encoderFileArgument(output, separator);
    QString line = command.program;
    for (const QString &argument : command.arguments) {
        const bool isPath = argument == sourceArgument || argument == outputArgument;
        line += u' ' + (isPath ? u'"' + argument + u'"' : argument);
    }
    return line;
}

} // namespace

class TestEncoderCommand final : public QObject
{
    Q_OBJECT

private slots:
    void outputNames_data();
    void outputNames();
    void outputPaths_data();
    void outputPaths();
    void commandLineAndArguments();
    void pathsAreFiles_data();
    void pathsAreFiles();
};

void TestEncoderCommand::outputNames_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("expected"); // empty: no output name
    QTest::newRow("plain") << u"clip.avi"_s << u"clip.wmv"_s;
    QTest::newRow("several dots") << u"a.b.avi"_s << u"a.b.wmv"_s;
    QTest::newRow("upper-case inner extension kept") << u"clip.AVI.avi"_s << u"clip.AVI.wmv"_s;
    QTest::newRow("upper-case extension replaced") << u"CLIP.AVI"_s << u"CLIP.wmv"_s;
    QTest::newRow("other extension") << u"clip.mpg"_s << u"clip.wmv"_s;
    QTest::newRow("already wmv") << u"clip.wmv"_s << u"clip.wmv"_s;
    QTest::newRow("trailing dot") << u"clip."_s << u"clip.wmv"_s;
    QTest::newRow("no dot") << u"clip"_s << QString();
}

void TestEncoderCommand::outputNames()
{
    QFETCH(QString, expected);
    const std::optional<QString> name = outputNameFor(FETCHED(QString, source));
    QCOMPARE(name.value_or(QString()), expected);
    QCOMPARE(name.has_value(), !expected.isEmpty());
}

void TestEncoderCommand::outputPaths_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QString>("expected");
    // A folder typed without its separator gets one; a folder ending with one keeps two,
    // which the file system reads as one.
    QTest::newRow("win typed folder") << u"C:\\Out"_s << u"\\"_s << u"C:\\Out\\clip.wmv"_s;
    QTest::newRow("win browsed folder") << u"C:\\Out\\"_s << u"\\"_s << u"C:\\Out\\\\clip.wmv"_s;
    QTest::newRow("win network source folder") << u"\\\\srv\\v\\"_s << u"\\"_s << u"\\\\srv\\v\\\\clip.wmv"_s;
    QTest::newRow("posix typed folder") << u"/out"_s << u"/"_s << u"/out/clip.wmv"_s;
    QTest::newRow("posix browsed folder") << u"/out/"_s << u"/"_s << u"/out//clip.wmv"_s;
    QTest::newRow("posix root") << u"/"_s << u"/"_s << u"//clip.wmv"_s;
}

void TestEncoderCommand::outputPaths()
{
    QFETCH(QString, folder);
    QFETCH(QString, separator);
    QCOMPARE(outputPathFor(folder, u"clip.wmv"_s, separator.at(0)), FETCHED(QString, expected));
}

void TestEncoderCommand::commandLineAndArguments()
{
    const QString encoder = u"C:\\Temp\\ffmpeg.exe"_s;
    const QString source = u"C:\\My \"Videos\"\\clip.avi"_s;
    const QString output = u"D:\\Out\\\\clip.wmv"_s;
    QCOMPARE(commandLine(encoder, source, output, u'\\'),
             u"C:\\Temp\\ffmpeg.exe -hide_banner -nostats -loglevel level+info -progress pipe:1 -i \"C:\\My "
             u"\"Videos\"\\clip.avi\" -b 1000k -vcodec wmv2 -ac 2 -y "
             u"-f asf \"D:\\Out\\\\clip.wmv\""_s);
    // The child gets the same words as separate arguments, so no character of a path is
    // ever read as quoting or as a further option.
    const ChildCommand command = encoderCommand(encoder, source, output, u'\\');
    QCOMPARE(command.program, encoder);
    // The program's words in their order, with each log line marked with its level, the report
    // to standard output and the output's format, which a descriptor's name does not give.
    QCOMPARE(command.arguments,
             QStringList({u"-hide_banner"_s, u"-nostats"_s, u"-loglevel"_s, u"level+info"_s, u"-progress"_s,
                          u"pipe:1"_s, u"-i"_s, source, u"-b"_s, u"1000k"_s, u"-vcodec"_s, u"wmv2"_s, u"-ac"_s, u"2"_s,
                          u"-y"_s, u"-f"_s, u"asf"_s, output}));
    QVERIFY(command.reportOnStandardOutput);
}

void TestEncoderCommand::pathsAreFiles_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QString>("argument");
    // FFmpeg reads "name:rest" as an address and "-" as its standard input.
    QTest::newRow("file: prefix of the name") << u"file:y.avi"_s << u"/"_s << u"file:file:y.avi"_s;
    QTest::newRow("colon in the name") << u"Part:1.avi"_s << u"/"_s << u"file:Part:1.avi"_s;
    QTest::newRow("network address") << u"udp:127.0.0.1:5999.avi"_s << u"/"_s << u"file:udp:127.0.0.1:5999.avi"_s;
    QTest::newRow("a dash") << u"-"_s << u"/"_s << u"file:-"_s;
    QTest::newRow("like an option") << u"-y.avi"_s << u"/"_s << u"file:-y.avi"_s;
    QTest::newRow("relative folder") << u"dir/clip.avi"_s << u"/"_s << u"file:dir/clip.avi"_s;
    QTest::newRow("posix absolute, colon inside") << u"/v/udp:x.avi"_s << u"/"_s << u"/v/udp:x.avi"_s;
    QTest::newRow("windows drive") << u"C:\\v\\a.avi"_s << u"\\"_s << u"C:\\v\\a.avi"_s;
    QTest::newRow("windows drive-relative") << u"C:a.avi"_s << u"\\"_s << u"file:C:a.avi"_s;
    QTest::newRow("windows network path") << u"\\\\srv\\v\\a.avi"_s << u"\\"_s << u"\\\\srv\\v\\a.avi"_s;
    QTest::newRow("windows drive name on posix is relative") << u"C:\\v.avi"_s << u"/"_s << u"file:C:\\v.avi"_s;
    // A name Windows keeps for a device is reached as the file it is there.
    QTest::newRow("windows device name") << u"C:\\v\\nul.avi"_s << u"\\"_s
                                         << (kWindowsNames ? u"\\\\?\\C:\\v\\nul.avi"_s : u"C:\\v\\nul.avi"_s);
    QTest::newRow("windows device name, its output")
        << u"\\\\srv\\v\\CON.wmv"_s << u"\\"_s
        << (kWindowsNames ? u"\\\\?\\UNC\\srv\\v\\CON.wmv"_s : u"\\\\srv\\v\\CON.wmv"_s);
    QTest::newRow("device name on posix") << u"/v/nul.avi"_s << u"/"_s << u"/v/nul.avi"_s;
}

void TestEncoderCommand::pathsAreFiles()
{
    QFETCH(QString, path);
    const QChar separator = FETCHED(QString, separator).at(0);
    QFETCH(QString, argument);
    QCOMPARE(encoderFileArgument(path, separator), argument);
    const ChildCommand command = encoderCommand(u"ffmpeg"_s, path, path + u".wmv"_s, separator);
    QCOMPARE(command.arguments.at(command.arguments.indexOf(u"-i"_s) + 1), argument);
    QCOMPARE(command.arguments.last(), encoderFileArgument(path + u".wmv"_s, separator));
}

QTEST_GUILESS_MAIN(TestEncoderCommand)
#include "tst_encodercommand.moc"
