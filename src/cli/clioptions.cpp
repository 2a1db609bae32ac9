#include "cli/clioptions.h"

#include "cli/clipattern.h"
#include "platform/childjob.h"
#include "platform/directories.h"
#include "platform/terminal.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QFileInfo>

#include <algorithm>
#include <optional>

namespace brevanta::cli {

using namespace Qt::StringLiterals;

namespace {

enum class OptionId { outputDir, jobs, pattern, skipExisting, encoder, quiet, json, help, version };

struct OptionEntry
{
    OptionId id;
    QStringView name;      // without its dashes
    QStringView valueName; // empty: the option takes no value
    QStringView description;
};

// Every option, once: the parser and the usage text are both made from this table.
constexpr OptionEntry optionTable[] = {
    {OptionId::outputDir, u"output-dir", u"DIR",
     u"write every output into DIR (must exist); default: beside each source"},
    {OptionId::jobs, u"jobs", u"N", u"encode N files at once (default: the number of processor cores)"},
    {OptionId::pattern, u"pattern", u"GLOB", u"file names to take from folders, any case (default: *.avi)"},
    {OptionId::skipExisting, u"skip-existing", {}, u"leave an output already in place and count its source as skipped"},
    {OptionId::encoder, u"encoder", u"PATH", u"use this FFmpeg instead of the built-in one"},
    {OptionId::quiet, u"quiet", {}, u"print only failures"},
    {OptionId::json, u"json", {}, u"write one JSON object per file to standard output"},
    {OptionId::help, u"help", {}, u"show this text"},
    {OptionId::version, u"version", {}, u"show the version"},
};

const OptionEntry *findOption(QStringView name)
{
    const auto found = std::find_if(std::begin(optionTable), std::end(optionTable),
                                    [name](const OptionEntry &entry) { return entry.name == name; });
    return found == std::end(optionTable) ? nullptr : found;
}

// No option has a one-letter name, so in the parser's default single-dash mode every "-x..."
// is unknown: no short options, no "-abc" bundles, no "-json" read as "--json". No help or
// version option of the parser's own either: "-h", "-?" and "--help-all" stay unknown.
void addOptions(QCommandLineParser &parser)
{
    for (const OptionEntry &entry : optionTable) {
        parser.addOption(
            QCommandLineOption(entry.name.toString(), entry.description.toString(), entry.valueName.toString()));
    }
}

std::optional<int> parseJobs(const QString &text)
{
    // Digits only: no sign, no spaces, no "0x"; long enough to overflow means too many.
    if (text.isEmpty() || text.size() > 9
        || !std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return std::nullopt;
    return text.toInt();
}

// Why no file can be opened by this path here (unusableNameRefusal of one of its names); none
// when one can. A drive ("C:") and the "\\\\?\\" form's start are not names.
Refusal unusablePathRefusal(const QString &path)
{
    QStringView rest = path;
    if (rest.startsWith(u"\\\\?\\") || rest.startsWith(u"\\\\.\\"))
        rest = rest.mid(4);
    if (rest.size() >= 2 && rest.at(1) == u':' && rest.at(0).isLetter())
        rest = rest.mid(2);
    qsizetype start = 0;
    for (qsizetype i = 0; i <= rest.size(); ++i) {
        if (i < rest.size() && rest.at(i) != u'/' && rest.at(i) != u'\\')
            continue;
        if (Refusal refusal = unusableNameRefusal(rest.mid(start, i - start)))
            return refusal;
        start = i + 1;
    }
    return {};
}

} // namespace

std::variant<CliOptions, CliUsageError> parseCliOptions(const QList<SystemName> &arguments, int defaultJobs)
{
    CliOptions options;
    options.jobs = std::max(defaultJobs, 1);
    options.pattern = u"*.avi"_s;

    QCommandLineParser parser;
    addOptions(parser);
    const QString program = cliProgramName.toString();

    // The parser reads one argument at a time, so the first fault in the order given is the one
    // reported, "--help" counts only when nothing before it was wrong, and every value's own
    // argument is known for its byte check.
    bool optionsEnded = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        // A name that is not exact goes by its shown form, which names no other file.
        const QString argument = arguments.at(i).shown();
        const auto addInput = [&] {
            const Refusal notExact = arguments.at(i).refusal();
            options.inputs.append({argument, notExact ? notExact : unusablePathRefusal(argument)});
        };
        if (optionsEnded) {
            addInput();
            continue;
        }
        if (kSlashQuestionAsksHelp && argument == u"/?") {
            options.help = true;
            return options;
        }
        const bool wellFormed = parser.parse({program, argument});
        // As typed, dashes included, without any "=value".
        const QString name = argument.section(u'=', 0, 0);
        if (!parser.unknownOptionNames().isEmpty())
            return CliUsageError{u"unknown option '%1'"_s.arg(name)};
        if (parser.optionNames().isEmpty()) {
            // A lone "-" is an input too; "--" leaves no positional argument and ends the options.
            if (parser.positionalArguments().isEmpty())
                optionsEnded = true;
            else
                addInput();
            continue;
        }
        // Only the table's names are ever known; anything else the parser takes is still unknown.
        const OptionEntry *found = findOption(parser.optionNames().constFirst());
        if (!found)
            return CliUsageError{u"unknown option '%1'"_s.arg(name)};
        const OptionEntry &entry = *found;

        QString value;
        if (entry.valueName.isEmpty()) {
            if (!wellFormed)
                return CliUsageError{u"option '%1' takes no value"_s.arg(name)};
        } else {
            const QStringList given = parser.values(entry.name.toString());
            // Without "=", the parser asks for the next argument, taken as it is, even "--".
            if (!given.isEmpty())
                value = given.constFirst();
            else if (i + 1 < arguments.size())
                value = arguments.at(++i).shown();
            if (value.isEmpty())
                return CliUsageError{u"option '%1' needs a value"_s.arg(name)};
            // The value's own argument, or this one's when given with "=".
            if (const Refusal notExact = arguments.at(i).refusal())
                return CliUsageError{u"the value of '%1' cannot be used: %2"_s.arg(name, notExact.reason())};
        }

        switch (entry.id) {
        case OptionId::help: options.help = true; return options;
        case OptionId::version: options.version = true; return options;
        case OptionId::quiet: options.quiet = true; break;
        case OptionId::json: options.json = true; break;
        case OptionId::skipExisting: options.skipExisting = true; break;
        case OptionId::pattern: {
            QString why;
            if (!CliPattern::parse(value, &why))
                return CliUsageError{u"pattern '%1' is malformed: %2"_s.arg(value, why)};
            options.pattern = value;
            break;
        }
        case OptionId::encoder:
            if (const Refusal refusal = programRefusal(value))
                return CliUsageError{u"encoder '%1' cannot be used: %2"_s.arg(value, refusal.reason())};
            options.encoder = value;
            break;
        case OptionId::jobs: {
            const std::optional<int> jobs = parseJobs(value);
            if (!jobs || *jobs < 1 || *jobs > cliMaxJobs)
                return CliUsageError{
                    u"--jobs needs a whole number from 1 to %1, not '%2'"_s.arg(cliMaxJobs).arg(value)};
            options.jobs = *jobs;
            break;
        }
        case OptionId::outputDir:
            if (!QFileInfo(value).isDir())
                return CliUsageError{u"output folder '%1' does not exist or is not a folder"_s.arg(value)};
            options.outputDir = value;
            break;
        }
    }
    if (options.inputs.isEmpty())
        return CliUsageError{u"no input files or folders given"_s};
    return options;
}

QString cliUsageText()
{
    const auto optionColumn = [](const OptionEntry &entry) {
        return entry.valueName.isEmpty() ? u"--%1"_s.arg(entry.name) : u"--%1 %2"_s.arg(entry.name, entry.valueName);
    };
    qsizetype width = 0;
    for (const OptionEntry &entry : optionTable)
        width = std::max(width, optionColumn(entry).size() + 3);

    QString text = u"Usage: %1 [options] FILE|FOLDER...\n"
                   u"Converts AVI files to WMV, several at once. Folders are searched, with their subfolders,\n"
                   u"for files matching the pattern.\n"
                   u"\n"
                   u"Options:\n"_s.arg(cliProgramName);
    const auto addLine = [&](const QString &left, QStringView description) {
        text += u"  "_s + left.leftJustified(width);
        text += description;
        text += u'\n';
    };
    for (const OptionEntry &entry : optionTable)
        addLine(optionColumn(entry), entry.description);
    addLine(u"--"_s, u"end of options: every later argument is an input");
    text += u"\n"
            u"Exit status: 0 nothing failed, 1 a file failed, was refused or is missing, or the report\n"
            u"could not be written, 2 usage error, 130 interrupted (SIGINT), 141 the report's reader went\n"
            u"away (a closed pipe), 143 terminated (SIGTERM).\n"_s;
    return text;
}

QString usageErrorText(const CliUsageError &error)
{
    return u"%1: %2\n\n%3"_s.arg(cliProgramName, error.message, cliUsageText());
}

} // namespace brevanta::cli
