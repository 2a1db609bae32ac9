#pragma once

#include "platform/system.h"
#include "util/outputtail.h"
#include "util/refusal.h"

#include <QObject>
#include <QProcess>
#include <QStringList>

#include <memory>
#include <utility>

namespace brevanta {

class HeldProgram;

// An open file handed to the child at a fixed descriptor number; the child's arguments name it
// by handedFileName(), so the child opens the very file that was checked, and no name the user
// chose reaches the child's words.
struct HandedFile
{
    int childDescriptor = -1; // 3 and up
    int descriptor = -1;      // this program's, open for as long as the child may run
};

// True where the system hands a script to a command interpreter that reads its command line
// again (Windows: a ".bat" or ".cmd" goes to cmd.exe).
inline constexpr bool kProgramsByExtension = kWindows;

// Why the file cannot be started as a child with its arguments kept as given; none when it
// can. With Windows' rules only a program (".exe", ".com") can: a batch file is run by cmd.exe,
// which parses the whole line again, so "&", "|" or "%TEMP%" in a file name would run commands
// or be replaced.
Refusal programRefusal(const QString &path, bool windowsRules = kProgramsByExtension);

// A program and its arguments. A child is always started from these, never through a shell.
struct ChildCommand
{
    ChildCommand(QString program = {}, QStringList arguments = {})
        : program(std::move(program)), arguments(std::move(arguments))
    {}

    QString program;
    QStringList arguments;
    // Where set, the child runs this file, held since it was written, and program only names
    // it to the child; it must outlive the child's start. Unset, program is run by its path.
    const HeldProgram *heldProgram = nullptr;
    QList<HandedFile> handedFiles; // only where handedFileName() names them
    // The child's standard output is a machine-readable report: it is handed to reportRead()
    // apart from the lines of its standard error, so nothing the child logs can pass for it.
    bool reportOnStandardOutput = false;
};

// The name by which a child opens the file handed to it at this descriptor; empty where files
// cannot be handed on (Windows), and the child is given paths instead.
QString handedFileName(int childDescriptor);

// How a child job ended.
enum class ChildEnd {
    NotEnded,      // not started, or still running
    Exited,        // it ended by itself; exitStatus() says how
    Crashed,       // killed by a signal or a crash from outside
    Cancelled,     // ended by cancel()
    FailedToStart, // startFailure() says why
};

// One child process: started from a program and its arguments, its output read line by line
// ("\r" and "\n" both end a line), cancellable, and never outliving the program. Through the
// launcher the lines come in pieces, up to 200 ms after they were written, and always all of
// them before finished().
// The child runs in a process group (on Windows a job) of its own, and whatever it starts ends
// with it: at its end, at cancel(), and when the program ends in any way. A command's held
// program is started from the held file, not by its path.
class ChildJob final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ChildJob)

public:
    explicit ChildJob(QObject *parent = nullptr);
    ~ChildJob() override; // a child still running is ended

    // Starts the child, without a window of its own on Windows. Returns at once; finished()
    // tells the end. On failure returns false, the job has ended as FailedToStart and
    // startFailure() tells why.
    bool start(const ChildCommand &command);

    // Ends a running child now and returns once it is gone; finished() has then been emitted
    // with end() Cancelled. Does nothing when no child runs.
    void cancel();

    bool isRunning() const;
    ChildEnd end() const { return m_end; }
    // The exit status once ended; a child that crashed, was killed or cancelled never gives 0.
    int exitStatus() const;
    // Why the child could not be started (or, through FailedToStart, was given up before it
    // ran), as words that name the program: "/opt/ff/ffmpeg does not exist". Empty otherwise.
    QString startFailure() const { return m_startFailure; }

    QStringList outputTail() const { return m_tail.lines(); }

    // The launcher children are started through on Linux: by default
    // "<program's folder>/../libexec/brevanta/brevanta-launch", as installed and as built.
    // A program that stands elsewhere (a test) names it before its first child starts.
    static void setLauncher(const QString &path);
    static QString launcher();

    // While one lives, a launcher is kept started ahead of the next child: a run of many
    // children then never waits for the launcher itself to start (Linux; elsewhere nothing).
    class KeepLauncherReady
    {
        Q_DISABLE_COPY_MOVE(KeepLauncherReady)
    public:
        KeepLauncherReady();
        ~KeepLauncherReady();
    };

signals:
    void lineRead(const QString &line);
    // The same output as it came, in pieces cut anywhere and untrimmed.
    void outputRead(const QByteArray &piece);
    // A piece of the report on standard output (reportOnStandardOutput), cut anywhere.
    void reportRead(const QByteArray &piece);
    void finished();

private:
    // What differs between the systems is defined in childjob_linux.cpp (the launcher, process
    // groups) and childjob_win.cpp (the job object).
    class System;
    struct SystemDeleter
    {
        void operator()(System *system) const;
    };
    void setUpSystem();
    bool startOnSystem(const ChildCommand &command); // false with the start failure noted
    bool endChildOnSystem();                         // at cancel(): true once the child is gone
    void childShowsItRuns();                         // its first output, or its end
    void endWhatIsLeft();                            // at its end: what it left running ends

    static std::unique_ptr<QProcess> newProcess(QProcess::ProcessChannelMode channels = QProcess::MergedChannels);
    // Notes why the program cannot be started, from what the file system says of it; the
    // system's own words where the file looks like a program.
    void noteStartFailure(const QString &program, const QString &systemWords = {});
    // Notes a failed start that the program file is not the cause of.
    void noteFailedStart(const QString &why) { m_startFailure = why; }

    void onFinished();
    void readStandardOutput();
    void takeOutput(const QByteArray &piece);
    void watch(std::unique_ptr<QProcess> process);

    std::unique_ptr<QProcess> m_process;
    OutputTail m_tail;
    ChildEnd m_end = ChildEnd::NotEnded;
    bool m_cancelling = false;
    bool m_reportApart = false;
    QString m_startFailure;
    std::unique_ptr<System, SystemDeleter> m_system; // last: it goes first
};

} // namespace brevanta
