#pragma once

#include "util/outputtail.h"

#include <QObject>
#include <QProcess>
#include <QStringList>
#include <QTimer>

#include <memory>
#include <utility>

class QSocketNotifier;

namespace brevanta {

// An open file handed to the child at a fixed descriptor number; the child's arguments name it
// by handedFileName(), so the child opens the very file that was checked, and no name the user
// chose reaches the child's words.
struct HandedFile
{
    int childDescriptor = -1; // 3 and up
    int descriptor = -1;      // this program's, open for as long as the child may run
};

// A program and its arguments. A child is always started from these, never through a shell.
struct ChildCommand
{
    ChildCommand(QString program = {}, QStringList arguments = {})
        : program(std::move(program)), arguments(std::move(arguments))
    {
    }

    QString program;
    QStringList arguments;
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
    FailedToStart, // startError() says why
};

// One child process: started from a program and its arguments, its output read line by line
// ("\r" and "\n" both end a line), cancellable, and never outliving the program. Through the
// launcher the lines come in pieces, up to 200 ms after they were written, and always all of
// them before finished().
// The child runs in a process group (on Windows a job) of its own, and whatever it starts ends
// with it: at its end, at cancel(), and when the program ends in any way. A program held by a
// HeldProgram is started from the held file, not by its path.
class ChildJob final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ChildJob)

public:
    explicit ChildJob(QObject *parent = nullptr);
    ~ChildJob() override; // a child still running is ended

    // Starts the child, without a window of its own on Windows. Returns at once; finished()
    // tells the end. On failure returns false, the job has ended as FailedToStart and
    // startError() tells why.
    bool start(const ChildCommand &command);

    // Ends a running child now and returns once it is gone; finished() has then been emitted
    // with end() Cancelled. Does nothing when no child runs.
    void cancel();

    bool isRunning() const;
    ChildEnd end() const { return m_end; }
    // The exit status once ended; a child that crashed, was killed or cancelled never gives 0.
    int exitStatus() const;
    // The classic run-time error number of a failed start (53 when the program is missing).
    int startError() const { return m_startError; }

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
    void onFinished();
    void readyNextLauncher();
    void readStandardOutput();
    void takeOutput(const QByteArray &piece);

    void watch(std::unique_ptr<QProcess> process);
#ifdef Q_OS_LINUX
    void runThrough(std::unique_ptr<QProcess> launcher, int control);
    void readAnswer();
    void onNoAnswer();
#endif

    std::unique_ptr<QProcess> m_process;
    OutputTail m_tail;
    ChildEnd m_end = ChildEnd::NotEnded;
    bool m_cancelling = false;
    bool m_reportApart = false;
    int m_startError = 0;
#ifdef Q_OS_LINUX
    struct SentCommand
    {
        QString program;
        ChildCommand command;
        int held = -1;
    };
    std::unique_ptr<SentCommand> m_sent; // what the launcher was told, to tell another
    int m_control = -1;                  // the launcher's socket until it answers
    std::unique_ptr<QSocketNotifier> m_answer;
    QTimer m_answerTimer;
    bool m_retried = false;
    int m_encoderGroup = 0; // the child's own group, as the launcher answered
    QString m_launcher; // the launcher this child was started through; empty without one
    bool m_readyNextLauncher = false; // a launcher is to be started ahead for the next child
    int m_group = 0; // the child's process group, without the launcher
#endif
#ifdef Q_OS_WIN
    qintptr m_job = 0; // the child's job object
#endif
};

} // namespace brevanta
