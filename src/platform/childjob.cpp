#include "platform/childjob.h"

#include "util/failure.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#ifdef Q_OS_WIN
#include <windows.h>
#endif
#ifdef Q_OS_LINUX
#include <csignal>
#include <cstdio>
#include <sys/prctl.h>
#include <unistd.h>
#endif

namespace {

#ifdef Q_OS_WIN
// The window styles 0 to 6 as ShowWindow commands.
WORD showCommand(int windowStyle)
{
    switch (windowStyle) {
    case 0: return SW_HIDE;
    case 1: return SW_SHOWNORMAL;
    case 2: return SW_SHOWMINIMIZED;
    case 3: return SW_SHOWMAXIMIZED;
    case 4: return SW_SHOWNOACTIVATE;
    case 5: return SW_SHOW;
    default: return SW_SHOWMINNOACTIVE;
    }
}

// Every child joins one job object that kills its processes when the program's last handle to
// it closes, which the system does when the program ends in any way.
HANDLE killOnCloseJob()
{
    static const HANDLE job = [] {
        HANDLE created = CreateJobObjectW(nullptr, nullptr);
        if (created) {
            JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
            limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
            SetInformationJobObject(created, JobObjectExtendedLimitInformation, &limits, sizeof limits);
        }
        return created;
    }();
    return job;
}

void bindToProgram(qint64 processId)
{
    HANDLE job = killOnCloseJob();
    HANDLE process = OpenProcess(PROCESS_SET_QUOTA | PROCESS_TERMINATE, FALSE, DWORD(processId));
    if (job && process)
        AssignProcessToJobObject(job, process);
    if (process)
        CloseHandle(process);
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

ChildJob::ChildJob(QObject *parent) : QObject(parent)
{
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    // Nothing is ever typed to the child; an encoder that reads its input for commands sees
    // the end at once instead of waiting.
    m_process.setStandardInputFile(QProcess::nullDevice());
    m_tail.setLineSink([this](const QString &line) { emit lineRead(line); });
    connect(&m_process, &QProcess::readyReadStandardOutput, this,
            [this] { m_tail.append(m_process.readAllStandardOutput()); });
    connect(&m_process, &QProcess::finished, this, &ChildJob::onFinished);
}

ChildJob::~ChildJob()
{
    cancel();
}

bool ChildJob::start(const ChildCommand &command, int windowStyle)
{
#ifdef Q_OS_WIN
    const WORD show = showCommand(windowStyle);
    m_process.setCreateProcessArgumentsModifier([show](QProcess::CreateProcessArguments *arguments) {
        arguments->startupInfo->dwFlags |= STARTF_USESHOWWINDOW;
        arguments->startupInfo->wShowWindow = show;
        if (show == SW_HIDE)
            arguments->flags |= CREATE_NO_WINDOW;
    });
#else
    Q_UNUSED(windowStyle);
#endif
    m_end = ChildEnd::NotEnded;
#ifdef Q_OS_LINUX
    // The child is killed when the program ends in any way, even by SIGKILL: the launcher sets
    // that up and becomes the child. Without it the same is done in the forked child, which
    // costs a full copy of this process per child. Either way the signal is tied to the thread
    // that starts the child: children are started from the main thread.
    const QString launcher = usableLauncher();
    const QFileInfo program(command.program);
    if (!launcher.isEmpty() && program.isAbsolute()) {
        if (!program.isFile() || !program.isExecutable()) {
            m_startError = startErrorFor(command.program);
            m_end = ChildEnd::FailedToStart;
            return false;
        }
        m_process.setChildProcessModifier({});
        m_process.setProgram(launcher);
        m_process.setArguments(QStringList{QString::number(::getpid()), command.program} + command.arguments);
    } else {
        const pid_t parent = ::getpid();
        m_process.setChildProcessModifier([parent] {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent) // the program ended before the line above took effect
                ::_exit(127);
        });
        m_process.setProgram(command.program);
        m_process.setArguments(command.arguments);
    }
#else
    m_process.setProgram(command.program);
    m_process.setArguments(command.arguments);
#endif
    m_process.start(QIODevice::ReadOnly);
    if (m_process.waitForStarted(-1)) {
#ifdef Q_OS_WIN
        bindToProgram(m_process.processId());
#endif
        return true;
    }
    m_startError = startErrorFor(command.program);
    m_end = ChildEnd::FailedToStart;
    return false;
}

void ChildJob::cancel()
{
    if (!isRunning())
        return;
    m_cancelling = true;
    m_process.kill();
    m_process.waitForFinished(-1);
}

bool ChildJob::isRunning() const
{
    return m_process.state() != QProcess::NotRunning;
}

int ChildJob::exitStatus() const
{
    if (m_end == ChildEnd::Crashed || m_end == ChildEnd::Cancelled)
        return m_process.exitCode() != 0 ? m_process.exitCode() : -1;
    return m_process.exitCode();
}

void ChildJob::onFinished()
{
    m_tail.append(m_process.readAllStandardOutput());
    m_tail.finish();
    if (m_cancelling)
        m_end = ChildEnd::Cancelled;
    else if (m_process.exitStatus() == QProcess::CrashExit)
        m_end = ChildEnd::Crashed;
    else
        m_end = ChildEnd::Exited;
    m_cancelling = false;
    emit finished();
}
