/*
 * Checks parseCliOptions, which turns the argument list into either CliOptions or a CliUsageError,
 * together with the encoder and file-name refusal helpers and the usage text. Rows write arguments
 * as text, and "{dir}" and "{file}" in them stand for real paths. withPlaces swaps those for the
 * temporary folder and the file that initTestCase creates there. named then turns each argument
 * into the SystemName the parser receives. Rules that differ by system are checked against
 * kProgramsByExtension, kWindowsNames and kSlashQuestionAsksHelp, so one set of expectations holds
 * on every platform. Every call passes cores as the reported core count, and that count is the
 * default job count.
 */
#include "cli/clioptions.h"
#include "platform/childjob.h"
#include "platform/directories.h"
#include "platform/terminal.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace brevanta;
using namespace brevanta::cli;

using namespace Qt::StringLiterals;

namespace {

// The core count handed to the parser. Rows without --jobs expect it back as the job count, and 6
// differs from every explicit value the rows use (2, 3, 5 and 256), so a default can't pass for a
// given value.
constexpr int cores = 6;

// "{dir}" in an argument stands for an existing folder, "{file}" for an existing file.
QStringList withPlaces(QStringList arguments, const QTemporaryDir &dir)
{
    // Replacement works on a copy of each argument. "{dir}" becomes the folder path and "{file}"
    // becomes the "plain" file inside it. Text with neither is returned unchanged, so the same
    // helper also places expected folders and messages, and an empty text stays empty.
    for (QString &argument : arguments)
        argument.replace(u"{dir}"_s, dir.path()).replace(u"{file}"_s, dir.filePath(u"plain"_s));
    return arguments;
}

// The arguments as the system gives them: each its text's UTF-8.
QList<SystemName> named(const QStringList &texts)
{
    QList<SystemName> names;
    for (const QString &text : texts)
        names.append(SystemName::fromText(text));
    return names;
}

// An argument given by its shown form, "\xFF" standing for the byte 0xFF.
SystemName fromShown(const QString &shown)
{
    // Each "\x" and its two hex digits are four bytes, replaced by the single byte they spell. For
    // example, "y\xFF.avi" becomes y, 0xFF and ".avi", which puts the bad byte at position 2
    // counted from 1. The next search starts just past the inserted byte.
    QByteArray bytes = shown.toUtf8();
    for (qsizetype at = bytes.indexOf("\\x"); at >= 0; at = bytes.indexOf("\\x", at + 1))
        bytes.replace(at, 4, QByteArray::fromHex(bytes.mid(at + 2, 2)));
    return SystemName::fromBytes(bytes);
}

// Reduces inputs to their paths so rows can state what they expect as plain strings, dropping any
// refusal.
QStringList pathsOf(const QList<CliInput> &inputs)
{
    QStringList paths;
    for (const CliInput &input : inputs)
        paths.append(input.path);
    return paths;
}

} // namespace

// Each X_data and X pair is one QTest data-driven test. m_dir lasts the whole run, so placeholders
// name the same folder in every row.
class TestCliOptions final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void accepted_data();
    void accepted();
    void usageErrors_data();
    void usageErrors();
    void encoderMustBeAProgram_data();
    void encoderMustBeAProgram();
    void namesWindowsCannotOpenAreRefused();
    void slashQuestionAsksForHelp();
    void helpAndVersionEndTheReading();
    void namesThatAreNotTheirBytes_data();
    void namesThatAreNotTheirBytes();
    void defaultJobsNeverBelowOne();
    void usageTextNamesEveryOption();

private:
    QTemporaryDir m_dir;
};

// Runs once before any row. Opening the file for writing creates it empty, so "{file}" names a
// real file that is not a folder.
void TestCliOptions::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QFile file(m_dir.filePath(u"plain"_s));
    QVERIFY(file.open(QIODevice::WriteOnly));
}

void TestCliOptions::accepted_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("inputs");
    QTest::addColumn<QString>("outputDir");
    QTest::addColumn<int>("jobs");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("encoder");
    QTest::addColumn<QString>("flags"); // q quiet, j json, s skip-existing

    // With only an input given, every option keeps its default: no output folder, cores jobs, the
    // pattern "*.avi", no encoder and no flags.
    QTest::newRow("defaults") << QStringList{u"a.avi"_s} << QStringList{u"a.avi"_s} << QString() << cores << u"*.avi"_s
                              << QString() << QString();
    QTest::newRow("inputs keep their order")
        << QStringList{u"b.avi"_s, u"/videos"_s, u"a.avi"_s} << QStringList{u"b.avi"_s, u"/videos"_s, u"a.avi"_s}
        << QString() << cores << u"*.avi"_s << QString() << QString();
    // The encoder path holds a space and is still one value, because each value arrives as its own
    // argument.
    QTest::newRow("values after a space")
        << QStringList{u"--output-dir"_s, u"{dir}"_s,     u"--jobs"_s,           u"3"_s,    u"--pattern"_s,
                       u"*.AVI"_s,        u"--encoder"_s, u"/opt/ff mpeg.exe"_s, u"x.avi"_s}
        << QStringList{u"x.avi"_s} << u"{dir}"_s << 3 << u"*.AVI"_s << u"/opt/ff mpeg.exe"_s << QString();
    // Only the first = splits the name from the value, so "--encoder=/ff=1.exe" yields
    // "/ff=1.exe".
    QTest::newRow("values after =") << QStringList{u"--output-dir={dir}"_s, u"--jobs=2"_s, u"--pattern=clip*.avi"_s,
                                                   u"--encoder=/ff=1.exe"_s, u"x.avi"_s}
                                    << QStringList{u"x.avi"_s} << u"{dir}"_s << 2 << u"clip*.avi"_s << u"/ff=1.exe"_s
                                    << QString();
    QTest::newRow("flags anywhere") << QStringList{u"a.avi"_s, u"--quiet"_s, u"b.avi"_s, u"--json"_s,
                                                   u"--skip-existing"_s}
                                    << QStringList{u"a.avi"_s, u"b.avi"_s} << QString() << cores << u"*.avi"_s
                                    << QString() << u"qjs"_s;
    // A repeated option overwrites its value rather than raising an error: --jobs=2 followed by
    // --jobs 5 gives 5.
    QTest::newRow("the last value wins") << QStringList{u"--jobs=2"_s, u"--jobs"_s, u"5"_s, u"a"_s}
                                         << QStringList{u"a"_s} << QString() << 5 << u"*.avi"_s << QString()
                                         << QString();
    // The first -- turns everything after it into inputs, including "--help" and a second "--". So
    // help stays unset, while --json before the -- still counts.
    QTest::newRow("-- ends the options") << QStringList{u"--json"_s, u"--"_s, u"--x"_s, u"--help"_s, u"--"_s}
                                         << QStringList{u"--x"_s, u"--help"_s, u"--"_s} << QString() << cores
                                         << u"*.avi"_s << QString() << u"j"_s;
    QTest::newRow("after --, a name with one dash")
        << QStringList{u"a"_s, u"--"_s, u"-clip.avi"_s, u"-q"_s} << QStringList{u"a"_s, u"-clip.avi"_s, u"-q"_s}
        << QString() << cores << u"*.avi"_s << QString() << QString();
    // An option that takes a value consumes the next argument whatever it starts with. Here "--"
    // is the pattern, not the end of options, and "-ff.exe" is the encoder.
    QTest::newRow("a value is taken as it is, dashes and all")
        << QStringList{u"--pattern"_s, u"--"_s, u"--encoder"_s, u"-ff.exe"_s, u"--output-dir"_s, u"{dir}"_s, u"a"_s}
        << QStringList{u"a"_s} << u"{dir}"_s << cores << u"--"_s << u"-ff.exe"_s << QString();
    QTest::newRow("jobs after a space") << QStringList{u"--jobs"_s, u"2"_s, u"a"_s} << QStringList{u"a"_s} << QString()
                                        << 2 << u"*.avi"_s << QString() << QString();
    QTest::newRow("jobs after =") << QStringList{u"--jobs=2"_s, u"a"_s} << QStringList{u"a"_s} << QString() << 2
                                  << u"*.avi"_s << QString() << QString();
    // An empty argument is kept as an input, not dropped.
    QTest::newRow("an empty name is an input") << QStringList{u""_s, u"a"_s} << QStringList{u""_s, u"a"_s} << QString()
                                               << cores << u"*.avi"_s << QString() << QString();
    QTest::newRow("lone dash is an input")
        << QStringList{u"-"_s} << QStringList{u"-"_s} << QString() << cores << u"*.avi"_s << QString() << QString();
    // Quotes, a dollar sign, a line break and non-ASCII letters are all kept exactly as given.
    QTest::newRow("hostile names as given")
        << QStringList{u"it's \"$HOME\".avi"_s, u"line\nbreak.avi"_s, u"Überlänge.avi"_s}
        << QStringList{u"it's \"$HOME\".avi"_s, u"line\nbreak.avi"_s, u"Überlänge.avi"_s} << QString() << cores
        << u"*.avi"_s << QString() << QString();
    // 256 is the top of the accepted range; 257 appears among the usage errors.
    QTest::newRow("most jobs") << QStringList{u"--jobs=256"_s, u"a"_s} << QStringList{u"a"_s} << QString() << 256
                               << u"*.avi"_s << QString() << QString();
}

void TestCliOptions::accepted()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, inputs);
    QFETCH(QString, outputDir);
    QFETCH(int, jobs);
    QFETCH(QString, pattern);
    QFETCH(QString, encoder);
    QFETCH(QString, flags);
    // A failed parse is reported with the parser's own message instead of a bare variant mismatch.
    const auto result = parseCliOptions(named(withPlaces(arguments, m_dir)), cores);
    if (const auto *error = std::get_if<CliUsageError>(&result))
        QFAIL(qPrintable(error->message));
    const CliOptions options = std::get<CliOptions>(result);
    QCOMPARE(pathsOf(options.inputs), inputs);
    // The expected folder is placed the same way as the arguments; an empty column stays empty,
    // meaning no output folder.
    QCOMPARE(options.outputDir, withPlaces({outputDir}, m_dir).constFirst());
    QCOMPARE(options.jobs, jobs);
    QCOMPARE(options.pattern, pattern);
    QCOMPARE(options.encoder, encoder);
    QCOMPARE(options.quiet, flags.contains(u'q'));
    QCOMPARE(options.json, flags.contains(u'j'));
    QCOMPARE(options.skipExisting, flags.contains(u's'));
    // No accepted row asks for help or version.
    QVERIFY(!options.help && !options.version);
}

void TestCliOptions::usageErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");

    // A run must name at least one input. Options alone, no arguments at all, or a lone -- all
    // give the same message.
    QTest::newRow("no input") << QStringList{u"--json"_s} << u"no input files or folders given"_s;
    QTest::newRow("nothing at all") << QStringList() << u"no input files or folders given"_s;
    QTest::newRow("only --") << QStringList{u"--"_s} << u"no input files or folders given"_s;
    QTest::newRow("unknown option") << QStringList{u"--bogus"_s, u"a"_s} << u"unknown option '--bogus'"_s;
    // The message names the option without its = and value.
    QTest::newRow("unknown option with value") << QStringList{u"--bogus=1"_s, u"a"_s} << u"unknown option '--bogus'"_s;
    QTest::newRow("short option") << QStringList{u"-q"_s, u"a"_s} << u"unknown option '-q'"_s;
    // Long names must match in full, so "--out" is not taken as a short form of --output-dir.
    QTest::newRow("prefix of an option") << QStringList{u"--out"_s, u"{dir}"_s, u"a"_s} << u"unknown option '--out'"_s;
    // The output folder is checked when options are read, and the message quotes the path as
    // given.
    QTest::newRow("missing output folder") << QStringList{u"--output-dir"_s, u"{dir}/gone"_s, u"a"_s}
                                           << u"output folder '{dir}/gone' does not exist or is not a folder"_s;
    QTest::newRow("output folder is a file") << QStringList{u"--output-dir={file}"_s, u"a"_s}
                                             << u"output folder '{file}' does not exist or is not a folder"_s;
    QTest::newRow("jobs zero") << QStringList{u"--jobs=0"_s, u"a"_s}
                               << u"--jobs needs a whole number from 1 to 256, not '0'"_s;
    QTest::newRow("jobs negative") << QStringList{u"--jobs"_s, u"-1"_s, u"a"_s}
                                   << u"--jobs needs a whole number from 1 to 256, not '-1'"_s;
    QTest::newRow("jobs not a number") << QStringList{u"--jobs=two"_s, u"a"_s}
                                       << u"--jobs needs a whole number from 1 to 256, not 'two'"_s;
    // Only plain digits are taken. A sign, letters, zero, 257 and a number too large for an int
    // each give the same message, quoting the value as written.
    QTest::newRow("jobs with a sign") << QStringList{u"--jobs=+2"_s, u"a"_s}
                                      << u"--jobs needs a whole number from 1 to 256, not '+2'"_s;
    QTest::newRow("jobs too many") << QStringList{u"--jobs=257"_s, u"a"_s}
                                   << u"--jobs needs a whole number from 1 to 256, not '257'"_s;
    QTest::newRow("jobs overflowing") << QStringList{u"--jobs=99999999999"_s, u"a"_s}
                                      << u"--jobs needs a whole number from 1 to 256, not '99999999999'"_s;
    // --pattern as the last argument has nothing left to consume.
    QTest::newRow("value missing at the end")
        << QStringList{u"a"_s, u"--pattern"_s} << u"option '--pattern' needs a value"_s;
    // An = with nothing after it counts as a missing value, not as an empty one.
    QTest::newRow("empty value") << QStringList{u"--encoder="_s, u"a"_s} << u"option '--encoder' needs a value"_s;
    // The pattern is parsed while options are read, and CliPattern's own reason follows "is
    // malformed: ".
    QTest::newRow("pattern with a [ never closed")
        << QStringList{u"--pattern=*.[av"_s, u"a"_s} << u"pattern '*.[av' is malformed: a [ is never closed by ]"_s;
    QTest::newRow("pattern ending in \\") << QStringList{u"--pattern"_s, u"*.avi\\"_s, u"a"_s}
                                          << u"pattern '*.avi\\' is malformed: a \\ at the end escapes nothing"_s;
    QTest::newRow("flag with a value") << QStringList{u"--quiet=yes"_s, u"a"_s} << u"option '--quiet' takes no value"_s;
    // Reading stops at the first error. --jobs=0 is reported although an unknown option follows
    // and no input is given.
    QTest::newRow("first fault wins") << QStringList{u"--jobs=0"_s, u"--bogus"_s}
                                      << u"--jobs needs a whole number from 1 to 256, not '0'"_s;
    // --help placed after an error does not rescue the run; the error is reported instead.
    QTest::newRow("help after a fault") << QStringList{u"--bogus"_s, u"--help"_s} << u"unknown option '--bogus'"_s;
    QTest::newRow("help after a bad value")
        << QStringList{u"--jobs=0"_s, u"--help"_s} << u"--jobs needs a whole number from 1 to 256, not '0'"_s;
    QTest::newRow("unknown option after an input")
        << QStringList{u"a"_s, u"--bogus"_s} << u"unknown option '--bogus'"_s;
    QTest::newRow("flag with an empty value")
        << QStringList{u"--json="_s, u"a"_s} << u"option '--json' takes no value"_s;
    // None of the parser's own short forms or extra help options.
    QTest::newRow("-h") << QStringList{u"-h"_s, u"a"_s} << u"unknown option '-h'"_s;
    QTest::newRow("-?") << QStringList{u"-?"_s, u"a"_s} << u"unknown option '-?'"_s;
    QTest::newRow("--help-all") << QStringList{u"--help-all"_s} << u"unknown option '--help-all'"_s;
    // One-dash forms of long names and bundled letters are unknown as whole arguments.
    QTest::newRow("one dash before a long name") << QStringList{u"-json"_s, u"a"_s} << u"unknown option '-json'"_s;
    QTest::newRow("short options bundled") << QStringList{u"-qs"_s, u"a"_s} << u"unknown option '-qs'"_s;
    // With =, only the part before it is quoted, as with the long options.
    QTest::newRow("short option with =") << QStringList{u"-q=1"_s, u"a"_s} << u"unknown option '-q'"_s;
}

void TestCliOptions::usageErrors()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    const auto result = parseCliOptions(named(withPlaces(arguments, m_dir)), cores);
    // The alternative is verified first, so std::get cannot throw on a parse that was accepted.
    QVERIFY(std::holds_alternative<CliUsageError>(result));
    // A message may name the folder, so the expected text is placed the same way.
    QCOMPARE(std::get<CliUsageError>(result).message, withPlaces({message}, m_dir).constFirst());
}

void TestCliOptions::encoderMustBeAProgram_data()
{
    QTest::addColumn<QString>("encoder");
    QTest::addColumn<QString>("refusal"); // with Windows' rules; empty: taken
    const QString batch = u"it is a batch file, which Windows hands to cmd.exe: cmd.exe reads the command line "
                          u"again, so a file name could run commands. Name a program (.exe or .com)"_s;
    QTest::newRow("a program") << u"C:\\Tools\\ffmpeg.exe"_s << QString();
    QTest::newRow("a program, capitals") << u"FFMPEG.EXE"_s << QString();
    QTest::newRow("a .com program") << u"ffmpeg.com"_s << QString();
    QTest::newRow("a batch file") << u"wrap.bat"_s << batch;
    QTest::newRow("a command script, capitals") << u"C:\\x\\WRAP.CMD"_s << batch;
    // Only the extension at the end of the whole path decides, so a folder named like a program
    // does not make a batch file acceptable.
    QTest::newRow("a batch file in a folder named .exe") << u"tools.exe\\wrap.bat"_s << batch;
    // A script of another kind and a name with no extension both get the shorter refusal.
    QTest::newRow("a PowerShell script") << u"wrap.ps1"_s << u"it is not a program (.exe or .com)"_s;
    QTest::newRow("no extension") << u"ffmpeg"_s << u"it is not a program (.exe or .com)"_s;
}

void TestCliOptions::encoderMustBeAProgram()
{
    QFETCH(QString, encoder);
    QFETCH(QString, refusal);
    // The second argument chooses the rules. With Windows' rules, the refusal matches the row.
    // With the other rules, nothing is refused, whichever system runs the test.
    QCOMPARE(programRefusal(encoder, true).reason(), refusal);
    QVERIFY(!programRefusal(encoder, false));
    // Refused as a usage error where the system's rules are Windows'.
    const auto result = parseCliOptions(named({u"--encoder"_s, encoder, u"a.avi"_s}), cores);
    // The parser applies the running system's rules. A refusal becomes a usage error only where
    // kProgramsByExtension is set; elsewhere the encoder comes back unchanged.
    const bool refused = kProgramsByExtension && !refusal.isEmpty();
    QCOMPARE(std::holds_alternative<CliUsageError>(result), refused);
    if (refused)
        QCOMPARE(std::get<CliUsageError>(result).message, u"encoder '%1' cannot be used: %2"_s.arg(encoder, refusal));
    else
        QCOMPARE(std::get<CliOptions>(result).encoder, encoder);
}

void TestCliOptions::namesWindowsCannotOpenAreRefused()
{
    // A colon names a stream; a Linux share's "?" is no name Windows can open. Each is refused
    // with its reason, the drive and the "\\?\" form's start not counting ("a:b.avi" is b.avi on
    // drive A).
    const QStringList inputs{u"ab:c.avi"_s, u"C:\\v\\ok.avi"_s, u"\\\\?\\C:\\v\\x.avi"_s, u"C:\\v\\a?b.avi"_s,
                             u"d|ir/c.avi"_s};
    // Refused names do not fail the parse: the whole parse must still succeed.
    const auto result = parseCliOptions(named(inputs), cores);
    QVERIFY(std::holds_alternative<CliOptions>(result));
    const CliOptions options = std::get<CliOptions>(result);
    QList<CliInput> expected;
    // Every input is kept in its place. A refusal marks the input rather than removing it.
    for (const QString &input : inputs)
        expected.append({input, {}});
    // Refusals are expected only where kWindowsNames holds. Each is built from just the offending
    // part: the whole "ab:c.avi", the last component "a?b.avi", and the folder "d|ir". The drive
    // letter and the "\\?\" form are accepted.
    if (kWindowsNames) {
        expected[0].refusal = unusableNameRefusal(u"ab:c.avi", true);
        expected[3].refusal = unusableNameRefusal(u"a?b.avi", true);
        expected[4].refusal = unusableNameRefusal(u"d|ir", true);
    }
    QCOMPARE(options.inputs, expected);
}

void TestCliOptions::slashQuestionAsksForHelp()
{
    // Whether "/?" asks for help depends on kSlashQuestionAsksHelp. Where it does, "/?" is not
    // also kept as an input; elsewhere it is an ordinary path.
    const auto result = parseCliOptions(named({u"/?"_s}), cores);
    QVERIFY(std::holds_alternative<CliOptions>(result));
    const CliOptions options = std::get<CliOptions>(result);
    QCOMPARE(options.help, kSlashQuestionAsksHelp);
    QCOMPARE(pathsOf(options.inputs), kSlashQuestionAsksHelp ? QStringList() : QStringList{u"/?"_s});
}

void TestCliOptions::namesThatAreNotTheirBytes_data()
{
    QTest::addColumn<QStringList>("arguments"); // shown forms
    QTest::addColumn<QStringList>("reasons");   // beside the arguments: why each is not its bytes
    QTest::addColumn<QList<qsizetype>>("refusedInputs");
    QTest::addColumn<QString>("error"); // empty: accepted
    // Where the bad byte stands in its whole argument, counted from 1.
    const auto why = [](int at) {
        return u"Its name is not valid UTF-8 (byte 0xFF at byte %1), so it cannot be named exactly; rename it."_s.arg(
            at);
    };
    // The refused input stays in the list at its own index, 1, and the inputs around it are
    // untouched.
    QTest::newRow("an input, refused with the reason")
        << QStringList{u"a.avi"_s, u"y\\xFF.avi"_s, u"b.avi"_s} << QStringList{{}, why(2), {}} << QList<qsizetype>{1}
        << QString();
    // After --, "-y\xFF" is an input. Its bad byte is at position 3 because the count runs over
    // the whole argument, dash included.
    QTest::newRow("an input after --") << QStringList{u"--"_s, u"-y\\xFF"_s} << QStringList{{}, why(3)}
                                       << QList<qsizetype>{0} << QString();
    // A bad byte in an option's value is a usage error, not a refused input, and the reason is
    // wrapped with the option's name.
    QTest::newRow("an option's value after a space")
        << QStringList{u"--output-dir"_s, u"d\\xFF"_s, u"a"_s} << QStringList{{}, why(2), {}} << QList<qsizetype>{}
        << u"the value of '--output-dir' cannot be used: "_s + why(2);
    // With =, the count starts at the first dash of "--encoder=f", so the bad byte is the 12th.
    QTest::newRow("an option's value after =")
        << QStringList{u"--encoder=f\\xFF"_s, u"a"_s} << QStringList{why(12), {}} << QList<qsizetype>{}
        << u"the value of '--encoder' cannot be used: "_s + why(12);
}

void TestCliOptions::namesThatAreNotTheirBytes()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, reasons);
    QFETCH(QList<qsizetype>, refusedInputs);
    QFETCH(QString, error);
    QList<SystemName> given;
    for (const QString &argument : std::as_const(arguments))
        given.append(fromShown(argument));
    // The core count plays no part in these rows.
    const auto parsed = parseCliOptions(given, 4);
    if (!error.isEmpty()) {
        QVERIFY(std::holds_alternative<CliUsageError>(parsed));
        QCOMPARE(std::get<CliUsageError>(parsed).message, error);
        return;
    }
    QVERIFY(std::holds_alternative<CliOptions>(parsed));
    const CliOptions &options = std::get<CliOptions>(parsed);
    // Collecting the indexes of refused inputs lets one comparison check both which inputs are
    // refused and how many.
    QList<qsizetype> refused;
    for (qsizetype index = 0; index < options.inputs.size(); ++index) {
        if (options.inputs.at(index).refusal)
            refused.append(index);
    }
    QCOMPARE(refused, refusedInputs);
    for (const qsizetype index : std::as_const(refused)) {
        const CliInput &input = options.inputs.at(index);
        // The reasons column lines up with the arguments, not the inputs, so the reason is found
        // by path. This requires a refused input's path to read like its shown form, with the bad
        // byte written as \xFF.
        QCOMPARE(input.refusal.reason(), reasons.at(arguments.indexOf(input.path)));
    }
}

void TestCliOptions::helpAndVersionEndTheReading()
{
    // Nothing else is checked: no inputs needed, later faults not seen.
    for (const QStringList &arguments : {QStringList{u"--help"_s}, QStringList{u"a"_s, u"--help"_s, u"--bogus"_s},
                                         QStringList{u"--version"_s, u"--jobs=0"_s}}) {
        const auto result = parseCliOptions(named(arguments), cores);
        QVERIFY(std::holds_alternative<CliOptions>(result));
        const CliOptions options = std::get<CliOptions>(result);
        QCOMPARE(options.help, arguments.contains(u"--help"_s));
        QCOMPARE(options.version, arguments.contains(u"--version"_s));
    }
    // --help given a value is still a usage error, as with the other flags.
    QVERIFY(std::holds_alternative<CliUsageError>(parseCliOptions(named({u"--help=1"_s}), cores)));
}

void TestCliOptions::defaultJobsNeverBelowOne()
{
    // QThread::idealThreadCount() gives 1 when it cannot tell; guard against anything lower.
    for (const int reported : {0, -1}) {
        // A reported count of 0 or -1 must still give one job; std::get would throw if the parse
        // were refused.
        const auto result = parseCliOptions(named({u"a"_s}), reported);
        QCOMPARE(std::get<CliOptions>(result).jobs, 1);
    }
}

void TestCliOptions::usageTextNamesEveryOption()
{
    const QString usage = cliUsageText();
    for (const QString &option : {u"--output-dir DIR"_s, u"--jobs N"_s, u"--pattern GLOB"_s, u"--skip-existing"_s,
                                  u"--encoder PATH"_s, u"--quiet"_s, u"--json"_s, u"--help"_s, u"--version"_s}) {
        QVERIFY2(usage.contains(option), qPrintable(option));
        // Every option the text names is one the parser takes.
        const QString name = option.section(u' ', 0, 0);
        QStringList arguments{name};
        // Each option gets a value that passes its own checks. --output-dir needs an existing
        // folder, and --encoder needs a name every system accepts as a program. --jobs and
        // --pattern both accept "1".
        if (name == u"--output-dir"_s)
            arguments.append(m_dir.path());
        else if (name == u"--encoder"_s)
            arguments.append(u"ffmpeg.exe"_s); // Windows takes only a program
        else if (name != option)
            arguments.append(u"1"_s);
        arguments.append(u"a"_s);
        QVERIFY2(std::holds_alternative<CliOptions>(parseCliOptions(named(arguments), cores)), qPrintable(option));
    }
    // Every option line of the text, read as the bash completion reads it, is an option the parser
    // takes, with a value exactly when the line names one.
    const QRegularExpression optionLine(u"^  (--[a-z][a-z-]*)( [A-Z]+)? "_s, QRegularExpression::MultilineOption);
    qsizetype lines = 0;
    for (const QRegularExpressionMatch &line : optionLine.globalMatch(usage)) {
        ++lines;
        const QString name = line.captured(1);
        const bool takesValue = line.hasCaptured(2);
        const QString value = name == u"--output-dir"_s ? m_dir.path()
                              : name == u"--encoder"_s  ? u"ffmpeg.exe"_s
                                                        : u"1"_s;
        // Each option is given a value after =. A flag refuses a value, so the parse succeeds
        // exactly when the line shows a placeholder.
        const auto parsed = parseCliOptions(named({name + u'=' + value, u"a"_s}), cores);
        QVERIFY2(std::holds_alternative<CliOptions>(parsed) == takesValue, qPrintable(name));
    }
    // Nine lines, one for each option in the list above, so the expression neither misses an
    // option line nor picks up an extra one.
    QCOMPARE(lines, 9);
    // A usage error puts the program's prefix and the message on the first line, then repeats the
    // full usage text.
    const QString text = usageErrorText({u"unknown option '--x'"_s});
    QVERIFY(text.startsWith(u"brevanta-cli: unknown option '--x'\n"_s));
    QVERIFY(text.endsWith(usage));
}

QTEST_GUILESS_MAIN(TestCliOptions)
#include "tst_clioptions.moc"
