// The child job on Windows: each child runs in a job object of its own, which ends it and all
// it starts when the job's last handle closes.

#include "platform/childjob.h"

#include <QDir>

#include <windows.h>

#include <tlhelp32.h>

namespace brevanta {

namespace {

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
    const bool joined = process
                        && SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)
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

} // namespace

class ChildJob::System
{
public:
    ~System()
    {
        if (job)
            CloseHandle(job);
    }

    HANDLE job = nullptr; // the child's job object
};

void ChildJob::SystemDeleter::operator()(System *system) const
{
    delete system;
}

// Files cannot be handed on here: the child is given paths instead.
QString handedFileName(int childDescriptor)
{
    Q_UNUSED(childDescriptor);
    return QString();
}

// Children start directly: a job object ties them to the program.
void ChildJob::setLauncher(const QString &path)
{
    Q_UNUSED(path);
}

QString ChildJob::launcher()
{
    return QString();
}

ChildJob::KeepLauncherReady::KeepLauncherReady() = default;

ChildJob::KeepLauncherReady::~KeepLauncherReady() = default;

void ChildJob::setUpSystem()
{
    m_system.reset(new System);
}

bool ChildJob::startOnSystem(const ChildCommand &command)
{
    if (m_system->job)
        CloseHandle(m_system->job);
    m_system->job = nullptr;
    // Started suspended, so it joins its job object before it runs a single instruction; a
    // console program gets no window.
    m_process->setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments *arguments) {
        arguments->startupInfo->dwFlags |= STARTF_USESHOWWINDOW;
        arguments->startupInfo->wShowWindow = SW_HIDE;
        arguments->flags |= CREATE_SUSPENDED | CREATE_NEW_PROCESS_GROUP | CREATE_NO_WINDOW;
    });
    // A held program stays held open, sharing no writing or deleting: it runs by its path.
    m_process->setProgram(command.program);
    m_process->setArguments(command.arguments);
    m_process->start(QIODevice::ReadOnly);
    if (!m_process->waitForStarted(-1)) {
        noteStartFailure(command.program, m_process->errorString());
        return false;
    }
    m_system->job = jobForChild(m_process->processId());
    if (!m_system->job) { // it would run untied to the program: it never runs at all
        m_process->kill();
        m_process->waitForFinished(-1);
        noteFailedStart(QStringLiteral("Windows did not let %1 be tied to this program (a job object), so it "
                                       "was not run")
                            .arg(QDir::toNativeSeparators(command.program)));
        return false;
    }
    return true;
}

bool ChildJob::endChildOnSystem()
{
    if (m_system->job)
        TerminateJobObject(m_system->job, 1);
    return false;
}

void ChildJob::childShowsItRuns() {}

void ChildJob::endWhatIsLeft()
{
    if (m_system->job)
        TerminateJobObject(m_system->job, 1);
}

} // namespace brevanta
