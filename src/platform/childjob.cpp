#include "platform/childjob.h"

#include "platform/heldprogram.h"
#include "util/failure.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <memory>
#include <utility>
#include <vector>

#ifdef Q_OS_WIN
#include <windows.h>
#include <tlhelp32.h>
#endif
#ifdef Q_OS_LINUX
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

extern char **environ;
#endif

namespace {

#ifdef Q_OS_WIN
// A job object of the child's own that kills its processes, the child and all it starts, when
// its last handle closes: at cancel, or when the program ends in any way. The child was
// started suspended; it runs from here on. Null when that cannot be done.
HANDLE jobForChild(qint64 processId)
{
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    if (!job)
        return nullptr;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    HANDLE process = OpenProcess(PROCESS_SET_QUOTA | PROCESS_TERMINATE, FALSE, DWORD(processId));
    const bool joined = process && SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)
                        && AssignProcessToJobObject(job, process);
    if (process)
        CloseHandle(process);
    if (!joined) {
        CloseHandle(job);
        return nullptr;
    }
    // A suspended new process has one thread: its first.
    HANDLE threads = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(threads, &entry); more; more = Thread32Next(threads, &entry)) {
        if (entry.th32OwnerProcessID != DWORD(processId))
            continue;
        if (HANDLE thread = OpenThread(THREAD_SUSPEND_RESUME, FALSE, entry.th32ThreadID)) {
            ResumeThread(thread);
            CloseHandle(thread);
        }
    }
    CloseHandle(threads);
    return job;
}
#endif

#ifdef Q_OS_LINUX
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
        std::fprintf(stderr, "%s: no child launcher at %s; children are started by a full fork instead\n",
                     qPrintable(QCoreApplication::applicationName()), qPrintable(QDir::toNativeSeparators(path)));
    }
    return QString();
}
#endif

std::unique_ptr<QProcess> newProcess()
{
    auto process = std::make_unique<QProcess>();
    process->setProcessChannelMode(QProcess::MergedChannels);
    // Nothing is ever typed to the child; an encoder that reads its input for commands sees
    // the end at once instead of waiting.
    process->setStandardInputFile(QProcess::nullDevice());
    return process;
}

#ifdef Q_OS_LINUX
// The launcher is given up on and killed after this long; it ends its child's group at once.
constexpr int kLauncherEndMilliseconds = 5000;

// A launcher started ahead ("--ahead"), waiting on its socket for what to run.
struct WaitingLauncher
{
    std::unique_ptr<QProcess> process;
    int control = -1; // this program's end of the launcher's socket

    WaitingLauncher() = default;
    WaitingLauncher(WaitingLauncher &&other) noexcept
        : process(std::move(other.process)), control(std::exchange(other.control, -1))
    {
    }
    WaitingLauncher &operator=(WaitingLauncher &&other) noexcept
    {
        dismiss();
        process = std::move(other.process);
        control = std::exchange(other.control, -1);
        return *this;
    }
    ~WaitingLauncher() { dismiss(); }

    bool isWaiting() const { return process && process->state() == QProcess::Running && control >= 0; }

    // Told nothing, it ends by itself once its socket closes.
    void dismiss()
    {
        if (control >= 0)
            ::close(std::exchange(control, -1));
        if (process && process->state() != QProcess::NotRunning && !process->waitForFinished(kLauncherEndMilliseconds)) {
            process->kill();
            process->waitForFinished(-1);
        }
        process.reset();
    }
};

WaitingLauncher startWaitingLauncher(const QString &launcher)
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
    waiting.process = newProcess();
    waiting.process->setProgram(launcher);
    waiting.process->setArguments({QString::number(::getpid()), QStringLiteral("--ahead"), QString::number(inherited)});
    waiting.process->start(QIODevice::ReadOnly);
    const bool started = waiting.process->waitForStarted(-1);
    ::close(inherited);
    if (!started)
        waiting.dismiss();
    return waiting;
}

// Tells a waiting launcher what to run: the message its receiveCommand reads.
bool sendCommand(const WaitingLauncher &waiting, const QString &program, const QStringList &arguments, int held)
{
    QByteArray text = QFile::encodeName(program) + '\0';
    for (const QString &argument : arguments)
        text += argument.toLocal8Bit() + '\0';
    quint32 entries = 0;
    for (char **entry = environ; *entry; ++entry, ++entries)
        text += QByteArray(*entry) + '\0';
    const quint32 counts[3] = {quint32(arguments.size() + 1), entries, quint32(text.size())};
    // The child runs in the folder this program is in now, as a child started from here would.
    const int folder = ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return false;
    const int passed[2] = {folder, held};
    const size_t passedBytes = (held >= 0 ? 2 : 1) * sizeof(int);
    alignas(cmsghdr) char space[CMSG_SPACE(2 * sizeof(int))] = {};
    iovec part{const_cast<quint32 *>(counts), sizeof counts};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = space;
    message.msg_controllen = CMSG_SPACE(passedBytes);
    cmsghdr *header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(passedBytes);
    std::memcpy(CMSG_DATA(header), passed, passedBytes);
    ssize_t sent;
    do
        sent = ::sendmsg(waiting.control, &message, MSG_NOSIGNAL);
    while (sent < 0 && errno == EINTR);
    ::close(folder);
    if (sent != ssize_t(sizeof counts))
        return false;
    for (qsizetype done = 0; done < text.size();) {
        const ssize_t wrote = ::send(waiting.control, text.constData() + done, size_t(text.size() - done), MSG_NOSIGNAL);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return false;
        done += wrote;
    }
    return true;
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

// The program as the system would find it: a bare name is looked up in PATH.
QString resolvedProgram(const QString &program)
{
    if (program.contains(QLatin1Char('/')))
        return QFileInfo(program).absoluteFilePath();
    const QString found = QStandardPaths::findExecutable(program);
    return found.isEmpty() ? program : found;
}
#endif

int startErrorFor(const QString &program)
{
    const QFileInfo info(program);
    if (!info.exists())
        return Failure::FileNotFound;
    if (info.isDir() || !info.isExecutable())
        return Failure::PermissionDenied;
    return Failure::InvalidArgument;
}

} // namespace

void ChildJob::setLauncher(const QString &path)
{
#ifdef Q_OS_LINUX
    launcherOverride() = path;
#else
    Q_UNUSED(path);
#endif
}

QString ChildJob::launcher()
{
#ifdef Q_OS_LINUX
    if (!launcherOverride().isEmpty())
        return launcherOverride();
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../libexec/brevanta/brevanta-launch"));
#else
    return QString();
#endif
}

ChildJob::KeepLauncherReady::KeepLauncherReady()
{
#ifdef Q_OS_LINUX
    ++readyLauncher().keepers;
#endif
}

ChildJob::KeepLauncherReady::~KeepLauncherReady()
{
#ifdef Q_OS_LINUX
    if (--readyLauncher().keepers == 0)
        readyLauncher().waiting.dismiss();
#endif
}

ChildJob::ChildJob(QObject *parent) : QObject(parent)
{
    m_tail.setLineSink([this](const QString &line) { emit lineRead(line); });
    watch(newProcess());
}

void ChildJob::watch(std::unique_ptr<QProcess> process)
{
    m_process = std::move(process);
    connect(m_process.get(), &QProcess::readyReadStandardOutput, this, [this] {
        readyNextLauncher();
        m_tail.append(m_process->readAllStandardOutput());
    });
    connect(m_process.get(), &QProcess::finished, this, &ChildJob::onFinished);
}

ChildJob::~ChildJob()
{
    cancel();
#ifdef Q_OS_WIN
    if (m_job)
        CloseHandle(HANDLE(m_job));
#endif
}

bool ChildJob::start(const ChildCommand &command)
{
    m_end = ChildEnd::NotEnded;
#ifdef Q_OS_WIN
    if (m_job)
        CloseHandle(HANDLE(m_job));
    m_job = 0;
    // Started suspended, so it joins its job object before it runs a single instruction; a
    // console program gets no window.
    m_process->setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments *arguments) {
        arguments->startupInfo->dwFlags |= STARTF_USESHOWWINDOW;
        arguments->startupInfo->wShowWindow = SW_HIDE;
        arguments->flags |= CREATE_SUSPENDED | CREATE_NEW_PROCESS_GROUP | CREATE_NO_WINDOW;
    });
#endif
#ifdef Q_OS_LINUX
    // The launcher puts the child in a process group of its own and stays beside it: when the
    // program ends in any way, even by SIGKILL, or the job is cancelled, it kills that whole
    // group. Without it the child is tied to the program only by its own parent-death signal:
    // what the child starts outlives a SIGKILL, and every output write wakes the program. Either
    // way the tie is to the thread that starts the child: children start from the main thread.
    const int held = HeldProgram::heldDescriptorFor(command.program);
    QString program = command.program;
    if (held < 0) {
        program = resolvedProgram(command.program);
        const QFileInfo info(program);
        if (!info.isFile() || !info.isExecutable()) {
            m_startError = startErrorFor(program);
            m_end = ChildEnd::FailedToStart;
            return false;
        }
    }
    m_launcher = usableLauncher();
    if (!m_launcher.isEmpty()) {
        // The launcher kept ready is told what to run; without one, one is started for it.
        WaitingLauncher waiting = std::move(readyLauncher().waiting);
        if (!waiting.isWaiting() || !sendCommand(waiting, program, command.arguments, held)) {
            waiting = startWaitingLauncher(m_launcher);
            if (!waiting.isWaiting() || !sendCommand(waiting, program, command.arguments, held)) {
                m_startError = startErrorFor(program);
                m_end = ChildEnd::FailedToStart;
                return false;
            }
        }
        ::close(std::exchange(waiting.control, -1)); // what was sent is read all the same
        watch(std::move(waiting.process));
        m_group = pid_t(m_process->processId());
        m_readyNextLauncher = readyLauncher().keepers > 0;
        return true;
    }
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
    m_process->setChildProcessModifier([parent, held, arguments, pointers] {
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) // the program ended before the line above took effect
            ::_exit(127);
        if (held >= 0) {
            ::fexecve(held, pointers->data(), environ);
            ::_exit(126);
        }
    });
    m_process->setProgram(program);
    m_process->setArguments(command.arguments);
    m_process->start(QIODevice::ReadOnly);
    if (m_process->waitForStarted(-1)) {
        m_group = pid_t(m_process->processId());
        return true;
    }
    m_startError = startErrorFor(program);
#else
    m_process->setProgram(command.program);
    m_process->setArguments(command.arguments);
    m_process->start(QIODevice::ReadOnly);
    if (m_process->waitForStarted(-1)) {
#ifdef Q_OS_WIN
        m_job = qintptr(jobForChild(m_process->processId()));
        if (!m_job) { // it would run untied to the program: it never runs at all
            m_process->kill();
            m_process->waitForFinished(-1);
            m_end = ChildEnd::FailedToStart;
            m_startError = Failure::PermissionDenied;
            return false;
        }
#endif
        return true;
    }
    m_startError = startErrorFor(command.program);
#endif
    m_end = ChildEnd::FailedToStart;
    return false;
}

void ChildJob::cancel()
{
    if (!isRunning())
        return;
    m_cancelling = true;
#ifdef Q_OS_LINUX
    if (!m_launcher.isEmpty()) {
        // The launcher kills the child's whole group, reaps it and leaves.
        m_process->terminate();
        if (m_process->waitForFinished(kLauncherEndMilliseconds))
            return;
    } else if (m_group > 1) {
        ::kill(-m_group, SIGKILL);
    }
#elif defined(Q_OS_WIN)
    if (m_job)
        TerminateJobObject(HANDLE(m_job), 1);
#endif
    m_process->kill();
    m_process->waitForFinished(-1);
}

bool ChildJob::isRunning() const
{
    return m_process->state() != QProcess::NotRunning;
}

int ChildJob::exitStatus() const
{
    if (m_end == ChildEnd::Crashed || m_end == ChildEnd::Cancelled)
        return m_process->exitCode() != 0 ? m_process->exitCode() : -1;
    return m_process->exitCode();
}

// The next launcher is started once this child has shown it runs, by its first output or its
// end: started with this child, it would slow this child's own start.
void ChildJob::readyNextLauncher()
{
#ifdef Q_OS_LINUX
    ReadyLauncher &ready = readyLauncher();
    if (std::exchange(m_readyNextLauncher, false) && ready.keepers > 0 && !ready.waiting.isWaiting())
        ready.waiting = startWaitingLauncher(m_launcher);
#endif
}

void ChildJob::onFinished()
{
    readyNextLauncher();
    // What the child left running in its group ends with it (the launcher sees to it itself).
#ifdef Q_OS_LINUX
    if (m_launcher.isEmpty() && m_group > 1)
        ::kill(-m_group, SIGKILL);
    m_group = 0;
#elif defined(Q_OS_WIN)
    if (m_job)
        TerminateJobObject(HANDLE(m_job), 1);
#endif
    m_tail.append(m_process->readAllStandardOutput());
    m_tail.finish();
    if (m_cancelling)
        m_end = ChildEnd::Cancelled;
    else if (m_process->exitStatus() == QProcess::CrashExit)
        m_end = ChildEnd::Crashed;
    else
        m_end = ChildEnd::Exited;
    m_cancelling = false;
    emit finished();
}
