#include "cli/clioptions.h"

#include <QFileInfo>

#include <algorithm>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

enum class Takes { nothing, value };

struct KnownOption
{
    QStringView name;
    Takes takes;
};

constexpr KnownOption knownOptions[] = {
    {u"--output-dir", Takes::value}, {u"--jobs", Takes::value},      {u"--pattern", Takes::value},
    {u"--encoder", Takes::value},    {u"--quiet", Takes::nothing},   {u"--json", Takes::nothing},
    {u"--skip-existing", Takes::nothing}, {u"--help", Takes::nothing}, {u"--version", Takes::nothing},
};

const KnownOption *findOption(QStringView name)
{
    for (const KnownOption &option : knownOptions) {
        if (option.name == name)
            return &option;
    }
    return nullptr;
}

std::optional<int> parseJobs(const QString &text)
{
    // Digits only: no sign, no spaces, no "0x"; long enough to overflow means too many.
    if (text.isEmpty() || text.size() > 9 || !std::all_of(text.cbegin(), text.cend(), [](QChar c) {
            return c >= u'0' && c <= u'9';
        }))
        return std::nullopt;
    return text.toInt();
}

} // namespace

std::variant<CliOptions, CliUsageError> parseCliOptions(const QStringList &arguments, int defaultJobs,
                                                        const QStringList &nameRefusals)
{
    CliOptions options;
    options.jobs = std::max(defaultJobs, 1);
    options.pattern = u"*.avi"_s;

    bool optionsEnded = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        // A lone "-" and anything after "--" are inputs, so every file name can be given.
        if (optionsEnded || argument == u"-" || !argument.startsWith(u'-')) {
            if (!nameRefusals.value(i).isEmpty())
                options.inputRefusals.insert(options.inputs.size(), nameRefusals.value(i));
            options.inputs.append(argument);
            continue;
        }
        if (argument == u"--") {
            optionsEnded = true;
            continue;
        }
        const qsizetype equals = argument.indexOf(u'=');
        const QString name = equals < 0 ? argument : argument.first(equals);
        const KnownOption *option = argument.startsWith(u"--") ? findOption(name) : nullptr;
        if (!option)
            return CliUsageError{u"unknown option '%1'"_s.arg(name)};

        QString value;
        if (option->takes == Takes::nothing) {
            if (equals >= 0)
                return CliUsageError{u"option '%1' takes no value"_s.arg(name)};
        } else if (equals >= 0) {
            value = argument.sliced(equals + 1);
        } else if (i + 1 < arguments.size()) {
            value = arguments.at(++i);
        } else {
            return CliUsageError{u"option '%1' needs a value"_s.arg(name)};
        }
        if (option->takes == Takes::value && value.isEmpty())
            return CliUsageError{u"option '%1' needs a value"_s.arg(name)};
        // The value's own argument, or this one's when given with "=".
        if (option->takes == Takes::value && !nameRefusals.value(i).isEmpty())
            return CliUsageError{u"the value of '%1' cannot be used: %2"_s.arg(name, nameRefusals.value(i))};

        if (name == u"--help") {
            options.help = true;
            return options;
        }
        if (name == u"--version") {
            options.version = true;
            return options;
        }
        if (name == u"--quiet") {
            options.quiet = true;
        } else if (name == u"--json") {
            options.json = true;
        } else if (name == u"--skip-existing") {
            options.skipExisting = true;
        } else if (name == u"--pattern") {
            options.pattern = value;
        } else if (name == u"--encoder") {
            options.encoder = value;
        } else if (name == u"--jobs") {
            const std::optional<int> jobs = parseJobs(value);
            if (!jobs || *jobs < 1 || *jobs > cliMaxJobs)
                return CliUsageError{u"--jobs needs a whole number from 1 to %1, not '%2'"_s.arg(cliMaxJobs).arg(value)};
            options.jobs = *jobs;
        } else if (name == u"--output-dir") {
            if (!QFileInfo(value).isDir())
                return CliUsageError{u"output folder '%1' does not exist or is not a folder"_s.arg(value)};
            options.outputDir = value;
        }
    }
    if (options.inputs.isEmpty())
        return CliUsageError{u"no input files or folders given"_s};
    return options;
}

QString usageErrorText(const CliUsageError &error)
{
    return u"%1: %2\n\n%3"_s.arg(cliProgramName, error.message, cliUsageText);
}
