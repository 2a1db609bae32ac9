/*
 * Runs one external program and collects its output. start sets the window style and launches the
 * child, then waits until it runs or fails; a failed start gets its reason from the program file.
 * Output is gathered into the tail as it arrives and once more when the child ends, just before
 * finished is emitted.
 */
#include "platform/childprocess.h"

#include "util/failure.h"

#include <QFileInfo>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

#ifdef Q_OS_WIN
// The window styles 0 to 6 as ShowWindow commands.
WORD showCommand(int windowStyle)
{
    // Any number outside 0 to 5, including 6 and negatives, gives minimised without focus.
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
#endif

// Called only after a start has failed. A missing file gives FileNotFound, a folder or a file
// without execute permission gives PermissionDenied, and any other cause gives InvalidArgument.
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

ChildProcess::ChildProcess(QObject *parent) : QObject(parent)
{
    // Error output joins standard output in arrival order, so the tail holds both.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    // Nothing is ever typed to the child; an encoder that reads its input for commands sees
    // the end at once instead of waiting.
    m_process.setStandardInputFile(QProcess::nullDevice());
    connect(&m_process, &QProcess::readyReadStandardOutput, this,
            [this] { m_tail.append(m_process.readAllStandardOutput()); });
    connect(&m_process, &QProcess::finished, this, [this] {
        // Drains whatever is still unread before emitting, so a listener that reads the tail sees
        // the child's last lines.
        m_tail.append(m_process.readAllStandardOutput());
        emit finished();
    });
}

ChildProcess::~ChildProcess()
{
    if (isRunning())
        kill();
}

bool ChildProcess::start(const ChildCommand &command, int windowStyle)
{
#ifdef Q_OS_WIN
    const WORD show = showCommand(windowStyle);
    m_process.setCreateProcessArgumentsModifier([show](QProcess::CreateProcessArguments *arguments) {
        // Without this flag wShowWindow is ignored; a hidden child also gets no console window.
        arguments->startupInfo->dwFlags |= STARTF_USESHOWWINDOW;
        arguments->startupInfo->wShowWindow = show;
        if (show == SW_HIDE)
            arguments->flags |= CREATE_NO_WINDOW;
    });
#else
    Q_UNUSED(windowStyle);
#endif
    m_process.setProgram(command.program);
    m_process.setArguments(command.arguments);
    m_process.start(QIODevice::ReadOnly);
    // Blocks with no time limit until the child runs or the start fails.
    if (m_process.waitForStarted(-1))
        return true;
    m_startError = startErrorFor(command.program);
    return false;
}

bool ChildProcess::isRunning() const
{
    return m_process.state() != QProcess::NotRunning;
}

int ChildProcess::exitStatus() const
{
    if (m_process.exitStatus() == QProcess::CrashExit)
        return m_process.exitCode() != 0 ? m_process.exitCode() : -1;
    return m_process.exitCode();
}

void ChildProcess::kill()
{
    m_process.kill();
    // Blocks until the end is seen, so isRunning is false on return.
    m_process.waitForFinished(-1);
}
