// The child job on Linux: children start through the launcher (brevanta-launch), which puts
// each in a process group of its own and ends that group with the program; without a launcher
// they start by a full fork, tied to the program by their parent-death signal.

#include "platform/childjob.h"

#include "platform/heldprogram.h"
#include "platform/launcherwire.h"
#include "util/enginelog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

extern char **environ;

namespace brevanta {

namespace {

QString &launcherOverride()
{
    static QString path;
    return path;
}

// The launcher, or empty when there is none; then children are started by a full fork, which
// is said once on standard error.
QString usableLauncher()
{
    const QString path = ChildJob::launcher();
    const QFileInfo info(path);
    if (info.isFile() && info.isExecutable())
        return info.absoluteFilePath();
    static bool told = false;
    if (!told) {
        told = true;
        qCWarning(engineLog, "%s: no child launcher at %s; children are started by a full fork instead",
                  qUtf8Printable(QCoreApplication::applicationName()), qUtf8Printable(QDir::toNativeSeparators(path)));
    }
    return QString();
}

// The launcher is given up on and killed after this long; it ends its child's group at once.
constexpr int kLauncherEndMilliseconds = 5000;
// A launcher answers within milliseconds once told what to run; one silent this long is stopped
// or starved.
constexpr int kLauncherAnswerMilliseconds = 3000;

// A launcher started ahead ("--ahead"), waiting on its socket for what to run.
struct WaitingLauncher
{
    std::unique_ptr<QProcess> process;
    int control = -1; // this program's end of the launcher's socket
    QString path;     // the launcher it was started from

    WaitingLauncher() = default;
    WaitingLauncher(WaitingLauncher &&other) noexcept
        : process(std::move(other.process)), control(std::exchange(other.control, -1)), path(std::move(other.path))
    {}
    WaitingLauncher &operator=(WaitingLauncher &&other) noexcept
    {
        dismiss();
        process = std::move(other.process);
        control = std::exchange(other.control, -1);
        path = std::move(other.path);
        return *this;
    }
    ~WaitingLauncher() { dismiss(); }

    bool isWaiting() const { return process && process->state() == QProcess::Running && control >= 0; }

    // Told nothing, it ends by itself once its socket closes.
    void dismiss()
    {
        if (control >= 0)
            ::close(std::exchange(control, -1));
        if (process && process->state() != QProcess::NotRunning
            && !process->waitForFinished(kLauncherEndMilliseconds)) {
            process->kill();
            process->waitForFinished(-1);
        }
        process.reset();
    }
};

WaitingLauncher startWaitingLauncher(const QString &launcher, std::unique_ptr<QProcess> process)
{
    WaitingLauncher waiting;
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return waiting;
    // The launcher's end, as a copy without close-on-exec for it to inherit.
    const int inherited = ::fcntl(ends[1], F_DUPFD, 3);
    ::close(ends[1]);
    if (inherited < 0) {
        ::close(ends[0]);
        return waiting;
    }
    waiting.control = ends[0];
    waiting.path = launcher;
    // Its outputs stay apart: each command says whether its child's are merged.
    waiting.process = std::move(process);
    waiting.process->setProgram(launcher);
    waiting.process->setArguments({QString::number(::getpid()), QStringLiteral("--ahead"), QString::number(inherited)});
    waiting.process->start(QIODevice::ReadOnly);
    const bool started = waiting.process->waitForStarted(-1);
    ::close(inherited);
    if (!started)
        waiting.dismiss();
    return waiting;
}

// Tells a waiting launcher what to run (launcherwire.h).
bool sendCommand(const WaitingLauncher &waiting, const QString &program, const ChildCommand &command, int held)
{
    if (command.handedFiles.size() > launcherwire::kMostHandedFiles)
        return false;
    QByteArray text = QFile::encodeName(program) + '\0';
    for (const QString &argument : command.arguments)
        text += argument.toLocal8Bit() + '\0';
    quint32 entries = 0;
    for (char **entry = environ; *entry; ++entry, ++entries)
        text.append(*entry, qsizetype(std::strlen(*entry)) + 1); // with its NUL
    launcherwire::CommandHeader header;
    header.arguments = quint32(command.arguments.size() + 1);
    header.entries = entries;
    header.textBytes = quint32(text.size());
    header.runsHeld = held >= 0 ? 1 : 0;
    header.handedCount = quint8(command.handedFiles.size());
    header.mergeOutputs = command.reportOnStandardOutput ? 0 : 1;
    // The child runs in the folder this program is in now, as a child started from here would.
    const int folder = ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return false;
    int passed[launcherwire::kMostPassed] = {folder};
    int passedCount = 1;
    if (held >= 0)
        passed[passedCount++] = held;
    for (qsizetype i = 0; i < command.handedFiles.size(); ++i) {
        header.handedAt[i] = quint32(command.handedFiles.at(i).childDescriptor);
        passed[passedCount++] = command.handedFiles.at(i).descriptor;
    }
    const bool sent =
        launcherwire::sendCommand(waiting.control, header, passed, passedCount, text.constData(), size_t(text.size()));
    ::close(folder);
    return sent;
}

// The launcher kept ahead for the next child while a KeepLauncherReady lives.
struct ReadyLauncher
{
    int keepers = 0; // KeepLauncherReady objects alive
    WaitingLauncher waiting;
};

ReadyLauncher &readyLauncher()
{
    static ReadyLauncher ready;
    return ready;
}

// Ends everything a launcher about to be given up has started: it is stopped first, so that it
// starts nothing more, then each child it has (the program it was told to run, or one it
// adopted) is killed with the process group the launcher gave it: a wrapper's FFmpeg would
// outlive the launcher's death. True when it had started anything.
bool endWhatTheLauncherStarted(pid_t launcher)
{
    ::kill(launcher, SIGSTOP);
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/task/%d/children", int(launcher), int(launcher));
    FILE *list = std::fopen(path, "re");
    if (!list)
        return false;
    bool any = false;
    long pid = 0;
    while (std::fscanf(list, "%ld", &pid) == 1) {
        // Unreaped while the launcher is stopped, so the number is still that child's.
        ::kill(-pid_t(pid), SIGKILL);
        ::kill(pid_t(pid), SIGKILL);
        any = true;
    }
    std::fclose(list);
    return any;
}

// The program as the system would find it: a bare name is looked up in PATH.
QString resolvedProgram(const QString &program)
{
    if (program.contains(QLatin1Char('/')))
        return QFileInfo(program).absoluteFilePath();
    const QString found = QStandardPaths::findExecutable(program);
    return found.isEmpty() ? program : found;
}

} // namespace

class ChildJob::System
{
public:
    explicit System(ChildJob &job) : job(job)
    {
        answerTimer.setSingleShot(true);
        answerTimer.setInterval(kLauncherAnswerMilliseconds);
        QObject::connect(&answerTimer, &QTimer::timeout, &job, [this] { onNoAnswer(); });
    }
    ~System()
    {
        answer.reset();
        if (control >= 0)
            ::close(control);
    }

    bool startByFork(const QString &program, const ChildCommand &command, int held);
    void runThrough(std::unique_ptr<QProcess> launcher, int control);
    void readAnswer();
    void onNoAnswer();

    struct SentCommand
    {
        QString program;
        ChildCommand command;
        int held = -1;
    };

    ChildJob &job;
    std::unique_ptr<SentCommand> sent; // what the launcher was told, to tell another
    int control = -1;                  // the launcher's socket until it answers
    std::unique_ptr<QSocketNotifier> answer;
    QTimer answerTimer;
    bool retried = false;
    int encoderGroup = 0;           // the child's own group, as the launcher answered
    QString launcher;               // the launcher this child was started through; empty without one
    bool readyNextLauncher = false; // a launcher is to be started ahead for the next child
    int group = 0;                  // the child's process group, without the launcher
};

void ChildJob::SystemDeleter::operator()(System *system) const
{
    delete system;
}

QString handedFileName(int childDescriptor)
{
    return QStringLiteral("/proc/self/fd/") + QString::number(childDescriptor);
}

void ChildJob::setLauncher(const QString &path)
{
    launcherOverride() = path;
}

QString ChildJob::launcher()
{
    if (!launcherOverride().isEmpty())
        return launcherOverride();
    return QDir::cleanPath(QCoreApplication::applicationDirPath()
                           + QStringLiteral("/../libexec/brevanta/brevanta-launch"));
}

ChildJob::KeepLauncherReady::KeepLauncherReady()
{
    ++readyLauncher().keepers;
}

ChildJob::KeepLauncherReady::~KeepLauncherReady()
{
    if (--readyLauncher().keepers == 0)
        readyLauncher().waiting.dismiss();
}

void ChildJob::setUpSystem()
{
    m_system.reset(new System(*this));
}

bool ChildJob::startOnSystem(const ChildCommand &command)
{
    // The launcher puts the child in a process group of its own and stays beside it: when the
    // program ends in any way, even by SIGKILL, or the job is cancelled, it kills that whole
    // group. Without it the child is tied to the program only by its own parent-death signal:
    // what the child starts outlives a SIGKILL, and every output write wakes the program. Either
    // way the tie is to the thread that starts the child: children start from the main thread.
    System &system = *m_system;
    const int held = command.heldProgram ? int(command.heldProgram->handle()) : -1;
    QString program = command.program;
    if (held < 0) {
        program = resolvedProgram(command.program);
        const QFileInfo info(program);
        if (!info.isFile() || !info.isExecutable()) {
            noteStartFailure(program);
            return false;
        }
    }
    // The launcher kept ready is told what to run; without one, one is started for it.
    WaitingLauncher waiting = std::move(readyLauncher().waiting);
    system.launcher = waiting.isWaiting() ? waiting.path : usableLauncher();
    if (system.launcher.isEmpty())
        return system.startByFork(program, command, held);
    system.sent = std::make_unique<System::SentCommand>(System::SentCommand{program, command, held});
    if (!waiting.isWaiting() || !sendCommand(waiting, program, command, held)) {
        waiting = startWaitingLauncher(system.launcher, newProcess(QProcess::SeparateChannels));
        if (!waiting.isWaiting() || !sendCommand(waiting, program, command, held)) {
            noteFailedStart(QStringLiteral("the child launcher %1 could not be started")
                                .arg(QDir::toNativeSeparators(system.launcher)));
            return false;
        }
    }
    system.runThrough(std::move(waiting.process), std::exchange(waiting.control, -1));
    system.readyNextLauncher = readyLauncher().keepers > 0;
    return true;
}

bool ChildJob::System::startByFork(const QString &program, const ChildCommand &command, int held)
{
    QProcess &process = *job.m_process;
    const pid_t parent = ::getpid();
    // Made before the fork: the child may only call what is safe there.
    auto arguments = std::make_shared<std::vector<QByteArray>>();
    arguments->push_back(QFile::encodeName(program));
    for (const QString &argument : command.arguments)
        arguments->push_back(argument.toLocal8Bit());
    auto pointers = std::make_shared<std::vector<char *>>();
    for (QByteArray &argument : *arguments)
        pointers->push_back(argument.data());
    pointers->push_back(nullptr);
    auto handed = std::make_shared<std::vector<HandedFile>>(command.handedFiles.cbegin(), command.handedFiles.cend());
    int above = 3; // the handed files are first moved above every number they go to
    for (const HandedFile &file : *handed)
        above = std::max(above, file.childDescriptor + 1);
    process.setChildProcessModifier([parent, held, arguments, pointers, handed, above] {
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) // the program ended before the line above took effect
            ::_exit(127);
        int program = held;
        if (held >= 0 && held < above)
            program = ::fcntl(held, F_DUPFD_CLOEXEC, above);
        for (HandedFile &file : *handed)
            file.descriptor = ::fcntl(file.descriptor, F_DUPFD_CLOEXEC, above);
        for (const HandedFile &file : *handed) {
            if (file.descriptor < 0 || ::dup2(file.descriptor, file.childDescriptor) < 0)
                ::_exit(126);
        }
        if (program >= 0) {
            ::fexecve(program, pointers->data(), environ);
            ::_exit(126);
        }
    });
    process.setProgram(program);
    process.setArguments(command.arguments);
    process.start(QIODevice::ReadOnly);
    if (process.waitForStarted(-1)) {
        group = pid_t(process.processId());
        return true;
    }
    job.noteStartFailure(program, process.errorString());
    return false;
}

void ChildJob::System::runThrough(std::unique_ptr<QProcess> launcher, int control)
{
    job.watch(std::move(launcher));
    group = pid_t(job.m_process->processId());
    encoderGroup = 0;
    // The launcher answers once the child runs; one that does not answer soon (stopped, or
    // starved) is given up.
    this->control = control;
    answer = std::make_unique<QSocketNotifier>(control, QSocketNotifier::Read);
    QObject::connect(answer.get(), &QSocketNotifier::activated, &job, [this] { readAnswer(); });
    answerTimer.start();
}

void ChildJob::System::readAnswer()
{
    if (control < 0)
        return;
    launcherwire::Answer answered = 0;
    const int got = launcherwire::receiveAnswer(control, answered);
    if (got < 0 && errno == EAGAIN)
        return;
    if (got > 0 && answered > 1)
        encoderGroup = answered;
    answerTimer.stop();
    answer.reset();
    ::close(std::exchange(control, -1));
}

void ChildJob::System::onNoAnswer()
{
    readAnswer();
    if (control < 0 || !job.isRunning())
        return;
    // Given up with all it started. A child it never started starts through a launcher of its
    // own, once; one it started is never started again.
    answer.reset();
    ::close(std::exchange(control, -1));
    job.m_process->disconnect(&job);
    const bool started = endWhatTheLauncherStarted(pid_t(job.m_process->processId()));
    job.m_process->kill();
    job.m_process->waitForFinished(-1);
    WaitingLauncher waiting;
    if (!started && std::exchange(retried, true) == false)
        waiting = startWaitingLauncher(launcher, newProcess(QProcess::SeparateChannels));
    if (sent && waiting.isWaiting() && sendCommand(waiting, sent->program, sent->command, sent->held)) {
        runThrough(std::move(waiting.process), std::exchange(waiting.control, -1));
        return;
    }
    job.noteFailedStart(QStringLiteral("the child launcher gave no answer within %1 s (it was stopped, or the "
                                       "system was too busy to run it)")
                            .arg(kLauncherAnswerMilliseconds / 1000));
    job.m_end = ChildEnd::FailedToStart;
    emit job.finished();
}

bool ChildJob::endChildOnSystem()
{
    if (!m_system->launcher.isEmpty()) {
        // The launcher kills the child's whole group, reaps it and leaves.
        m_process->terminate();
        if (m_process->waitForFinished(kLauncherEndMilliseconds))
            return true;
    } else if (m_system->group > 1) {
        ::kill(-m_system->group, SIGKILL);
    }
    return false;
}

// The next launcher is started once this child has shown it runs, by its first output or its
// end: started with this child, it would slow this child's own start.
void ChildJob::childShowsItRuns()
{
    ReadyLauncher &ready = readyLauncher();
    if (std::exchange(m_system->readyNextLauncher, false) && ready.keepers > 0 && !ready.waiting.isWaiting())
        ready.waiting = startWaitingLauncher(m_system->launcher, newProcess(QProcess::SeparateChannels));
}

// What the child left running in its group ends with it (the launcher sees to it itself,
// unless it was killed: then its child's group is ended from here).
void ChildJob::endWhatIsLeft()
{
    System &system = *m_system;
    system.readAnswer();
    if (system.launcher.isEmpty() && system.group > 1)
        ::kill(-system.group, SIGKILL);
    else if (system.encoderGroup > 1 && m_process->exitStatus() == QProcess::CrashExit)
        ::kill(-system.encoderGroup, SIGKILL);
    system.group = 0;
    system.encoderGroup = 0;
}

} // namespace brevanta
