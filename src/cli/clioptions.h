#pragma once

#include "util/refusal.h"
#include "util/systemname.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <variant>

namespace brevanta::cli {

// How brevanta-cli ends.
namespace CliExit {
inline constexpr int success = 0;       // nothing failed: every file converted or skipped, or none matched
inline constexpr int failure = 1;       // a file failed or was refused, or an input is missing
inline constexpr int usage = 2;         // the command line was wrong
inline constexpr int brokenPipe = 141;  // the report's reader went away, as SIGPIPE would end it
inline constexpr int interrupted = 130; // SIGINT (Ctrl-C)
inline constexpr int terminated = 143;  // SIGTERM
} // namespace CliExit

inline constexpr QStringView cliProgramName = u"brevanta-cli";

// The usage text printed by --help and after a usage error; its option lines come from the same
// table the arguments are read with.
QString cliUsageText();

inline constexpr int cliMaxJobs = 256;

// A file or folder as given, and why its name stands for no file, when it does.
struct CliInput
{
    QString path;    // as given; a name that is not exact in its shown form
    Refusal refusal; // none: the run looks at it

    bool operator==(const CliInput &) const = default;
};

struct CliOptions
{
    QList<CliInput> inputs; // in order
    QString outputDir;      // empty: beside each source
    int jobs = 1;
    QString pattern;
    QString encoder; // empty: the built-in encoder
    bool quiet = false;
    bool json = false;
    bool skipExisting = false;
    bool help = false;    // when set, nothing else was checked
    bool version = false; // likewise
};

struct CliUsageError
{
    QString message; // one line, without the program name
};

// Reads the arguments that follow the program name. `defaultJobs` is the processor count
// (QThread::idealThreadCount()); a value below 1 counts as 1. "--help" and "--version" end the
// reading at once; otherwise every argument is checked, and the first fault is the error. An
// argument whose name is not exact is read in its shown form: as an input it is refused with
// the name's refusal, as an option's value it is a usage error.
std::variant<CliOptions, CliUsageError> parseCliOptions(const QList<SystemName> &arguments, int defaultJobs);

// What a usage error prints on standard error: the program name, the message and the usage text.
QString usageErrorText(const CliUsageError &error);

} // namespace brevanta::cli
