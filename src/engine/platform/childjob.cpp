#include "platform/childjob.h"

#include "platform/heldprogram.h"
#include "util/enginelog.h"
#include "util/failure.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QStandardPaths>

#include <algorithm>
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
#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

extern char **environ;
#endif

namespace brevanta {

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
        qCWarning(engineLog, "%s: no child launcher at %s; children are started by a full fork instead",
                  qUtf8Printable(QCoreApplication::applicationName()), qUtf8Printable(QDir::toNativeSeparators(path)));
    }
    return QString();
}
#endif

std::unique_ptr<QProcess> newProcess(QProcess::ProcessChannelMode channels = QProcess::MergedChannels)
{
    auto process = std::make_unique<QProcess>();
    process->setProcessChannelMode(channels);
    // Nothing is ever typed to the child; an encoder that reads its input for commands sees
    // the end at once instead of waiting.
    process->setStandardInputFile(QProcess::nullDevice());
    return process;
}

#ifdef Q_OS_LINUX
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
    // Its outputs stay apart: each command says whether its child's are merged.
    waiting.process = newProcess(QProcess::SeparateChannels);
    waiting.process->setProgram(launcher);
    waiting.process->setArguments({QString::number(::getpid()), QStringLiteral("--ahead"), QString::number(inherited)});
    waiting.process->start(QIODevice::ReadOnly);
    const bool started = waiting.process->waitForStarted(-1);
    ::close(inherited);
    if (!started)
        waiting.dismiss();
    return waiting;
}

// The most files a child is handed besides its standard ones.
constexpr int kMostHandedFiles = 4;

// Tells a waiting launcher what to run: the message its receiveCommand reads.
bool sendCommand(const WaitingLauncher &waiting, const QString &program, const ChildCommand &command, int held)
{
    if (command.handedFiles.size() > kMostHandedFiles)
        return false;
    QByteArray text = QFile::encodeName(program) + '\0';
    for (const QString &argument : command.arguments)
        text += argument.toLocal8Bit() + '\0';
    quint32 entries = 0;
    for (char **entry = environ; *entry; ++entry, ++entries)
        text += QByteArray(*entry) + '\0';
    // Counts of arguments, environment entries and bytes; whether a held file runs; how many
    // files are handed and at which numbers; whether standard error joins standard output.
    quint32 header[6 + kMostHandedFiles] = {quint32(command.arguments.size() + 1), entries, quint32(text.size()),
                                            quint32(held >= 0), quint32(command.handedFiles.size()),
                                            quint32(!command.reportOnStandardOutput)};
    // The child runs in the folder this program is in now, as a child started from here would.
    const int folder = ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return false;
    int passed[2 + kMostHandedFiles] = {folder};
    int passedCount = 1;
    if (held >= 0)
        passed[passedCount++] = held;
    for (qsizetype i = 0; i < command.handedFiles.size(); ++i) {
        header[6 + i] = quint32(command.handedFiles.at(i).childDescriptor);
        passed[passedCount++] = command.handedFiles.at(i).descriptor;
    }
    const size_t passedBytes = size_t(passedCount) * sizeof(int);
    alignas(cmsghdr) char space[CMSG_SPACE(sizeof passed)] = {};
    iovec part{header, sizeof header};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = space;
    message.msg_controllen = CMSG_SPACE(passedBytes);
    cmsghdr *control = CMSG_FIRSTHDR(&message);
    control->cmsg_level = SOL_SOCKET;
    control->cmsg_type = SCM_RIGHTS;
    control->cmsg_len = CMSG_LEN(passedBytes);
    std::memcpy(CMSG_DATA(control), passed, passedBytes);
    ssize_t sent;
    do
        sent = ::sendmsg(waiting.control, &message, MSG_NOSIGNAL);
    while (sent < 0 && errno == EINTR);
    ::close(folder);
    if (sent != ssize_t(sizeof header))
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

QString handedFileName(int childDescriptor)
{
#ifdef Q_OS_LINUX
    return QStringLiteral("/proc/self/fd/") + QString::number(childDescriptor);
#else
    Q_UNUSED(childDescriptor);
    return QString();
#endif
}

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
#ifdef Q_OS_LINUX
    m_answerTimer.setSingleShot(true);
    m_answerTimer.setInterval(kLauncherAnswerMilliseconds);
    connect(&m_answerTimer, &QTimer::timeout, this, &ChildJob::onNoAnswer);
#endif
    watch(newProcess());
}

void ChildJob::watch(std::unique_ptr<QProcess> process)
{
    m_process = std::move(process);
    connect(m_process.get(), &QProcess::readyReadStandardOutput, this, [this] {
        readyNextLauncher();
        readStandardOutput();
    });
    connect(m_process.get(), &QProcess::readyReadStandardError, this, [this] {
        readyNextLauncher();
        takeOutput(m_process->readAllStandardError());
    });
    connect(m_process.get(), &QProcess::finished, this, &ChildJob::onFinished);
}

void ChildJob::readStandardOutput()
{
    const QByteArray piece = m_process->readAllStandardOutput();
    if (m_reportApart) {
        if (!piece.isEmpty())
            emit reportRead(piece);
    } else {
        takeOutput(piece);
    }
}

void ChildJob::takeOutput(const QByteArray &piece)
{
    if (piece.isEmpty())
        return;
    emit outputRead(piece);
    m_tail.append(piece);
}

ChildJob::~ChildJob()
{
    cancel();
#ifdef Q_OS_LINUX
    m_answer.reset();
    if (m_control >= 0)
        ::close(m_control);
#endif
#ifdef Q_OS_WIN
    if (m_job)
        CloseHandle(HANDLE(m_job));
#endif
}

bool ChildJob::start(const ChildCommand &command)
{
    m_end = ChildEnd::NotEnded;
    m_reportApart = command.reportOnStandardOutput;
    m_process->setProcessChannelMode(m_reportApart ? QProcess::SeparateChannels : QProcess::MergedChannels);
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
        m_sent = std::make_unique<SentCommand>(SentCommand{program, command, held});
        // The launcher kept ready is told what to run; without one, one is started for it.
        WaitingLauncher waiting = std::move(readyLauncher().waiting);
        if (!waiting.isWaiting() || !sendCommand(waiting, program, command, held)) {
            waiting = startWaitingLauncher(m_launcher);
            if (!waiting.isWaiting() || !sendCommand(waiting, program, command, held)) {
                m_startError = startErrorFor(program);
                m_end = ChildEnd::FailedToStart;
                return false;
            }
        }
        runThrough(std::move(waiting.process), std::exchange(waiting.control, -1));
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
    auto handed = std::make_shared<std::vector<HandedFile>>(command.handedFiles.cbegin(), command.handedFiles.cend());
    int above = 3; // the handed files are first moved above every number they go to
    for (const HandedFile &file : *handed)
        above = std::max(above, file.childDescriptor + 1);
    m_process->setChildProcessModifier([parent, held, arguments, pointers, handed, above] {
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

#ifdef Q_OS_LINUX
void ChildJob::runThrough(std::unique_ptr<QProcess> launcher, int control)
{
    watch(std::move(launcher));
    m_group = pid_t(m_process->processId());
    m_encoderGroup = 0;
    // The launcher answers once the child runs; one that does not answer soon (stopped, or
    // starved) is given up.
    m_control = control;
    m_answer = std::make_unique<QSocketNotifier>(m_control, QSocketNotifier::Read);
    connect(m_answer.get(), &QSocketNotifier::activated, this, &ChildJob::readAnswer);
    m_answerTimer.start();
}

void ChildJob::readAnswer()
{
    if (m_control < 0)
        return;
    qint32 answer = 0;
    ssize_t got;
    do
        got = ::recv(m_control, &answer, sizeof answer, MSG_DONTWAIT);
    while (got < 0 && errno == EINTR);
    if (got < 0 && errno == EAGAIN)
        return;
    if (got == ssize_t(sizeof answer) && answer > 1)
        m_encoderGroup = answer;
    m_answerTimer.stop();
    m_answer.reset();
    ::close(std::exchange(m_control, -1));
}

void ChildJob::onNoAnswer()
{
    readAnswer();
    if (m_control < 0 || !isRunning())
        return;
    // Given up: killed outright, it takes nothing with it that ran. The child starts through a
    // launcher of its own, once.
    m_answer.reset();
    ::close(std::exchange(m_control, -1));
    m_process->disconnect(this);
    m_process->kill();
    m_process->waitForFinished(-1);
    WaitingLauncher waiting;
    if (std::exchange(m_retried, true) == false)
        waiting = startWaitingLauncher(m_launcher);
    if (m_sent && waiting.isWaiting() && sendCommand(waiting, m_sent->program, m_sent->command, m_sent->held)) {
        runThrough(std::move(waiting.process), std::exchange(waiting.control, -1));
        return;
    }
    m_startError = Failure::PermissionDenied;
    m_end = ChildEnd::FailedToStart;
    emit finished();
}
#endif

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
    // What the child left running in its group ends with it (the launcher sees to it itself,
    // unless it was killed: then its child's group is ended from here).
#ifdef Q_OS_LINUX
    readAnswer();
    if (m_launcher.isEmpty() && m_group > 1)
        ::kill(-m_group, SIGKILL);
    else if (m_encoderGroup > 1 && m_process->exitStatus() == QProcess::CrashExit)
        ::kill(-m_encoderGroup, SIGKILL);
    m_group = 0;
    m_encoderGroup = 0;
#elif defined(Q_OS_WIN)
    if (m_job)
        TerminateJobObject(HANDLE(m_job), 1);
#endif
    readStandardOutput();
    takeOutput(m_process->readAllStandardError());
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

} // namespace brevanta
