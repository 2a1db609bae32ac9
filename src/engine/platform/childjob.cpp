/*
 * Wraps one QProcess as a child job: starting it, routing its output and recording how it ended.
 * On standard output a machine-readable report goes out apart through reportRead; otherwise both
 * streams feed outputRead and the line tail, which emits lineRead only when something listens.
 * start() resets the job and hands the command to the system-specific start. cancel() sets
 * m_cancelling so that onFinished records Cancelled. onFinished drains the last output before it
 * sets end() and emits finished().
 */
#include "platform/childjob.h"

#include <QDir>
#include <QFileInfo>
#include <QMetaMethod>

#include <utility>

namespace brevanta {

// Judged by suffix alone, in any case: "FFMPEG.EXE" passes, "go.BAT" gets the batch-file reason,
// and "tool" with no suffix is not a program. Without Windows rules every path passes.
Refusal programRefusal(const QString &path, bool windowsRules)
{
    if (!windowsRules)
        return {};
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == u"exe" || suffix == u"com")
        return {};
    if (suffix == u"bat" || suffix == u"cmd")
        return Refusal(QStringLiteral("it is a batch file, which Windows hands to cmd.exe: cmd.exe reads the command "
                                      "line again, so a file name could run commands. Name a program (.exe or .com)"));
    return Refusal(QStringLiteral("it is not a program (.exe or .com)"));
}

std::unique_ptr<QProcess> ChildJob::newProcess(QProcess::ProcessChannelMode channels)
{
    auto process = std::make_unique<QProcess>();
    process->setProcessChannelMode(channels);
    // Nothing is ever typed to the child; an encoder that reads its input for commands sees
    // the end at once instead of waiting.
    process->setStandardInputFile(QProcess::nullDevice());
    return process;
}

// The file system is checked first, in this order, so a missing file or a folder is named as such;
// the system's words are shown only for a file that looks runnable.
void ChildJob::noteStartFailure(const QString &program, const QString &systemWords)
{
    const QFileInfo info(program);
    const QString shown = QDir::toNativeSeparators(program);
    if (!info.exists())
        m_startFailure = shown + QStringLiteral(" does not exist");
    else if (info.isDir())
        m_startFailure = shown + QStringLiteral(" is a folder, not a program");
    else if (!info.isExecutable())
        m_startFailure = shown + QStringLiteral(" is not a program this user may run");
    else if (systemWords.isEmpty())
        m_startFailure = QStringLiteral("the system did not start ") + shown;
    else
        m_startFailure = QStringLiteral("the system did not start %1: %2").arg(shown, systemWords);
}

ChildJob::ChildJob(QObject *parent) : QObject(parent)
{
    // A line becomes text only for a listener: an encoder's thousands of lines mostly have none.
    m_tail.setLineSink([this](QByteArrayView line) {
        static const QMetaMethod lineReadSignal = QMetaMethod::fromSignal(&ChildJob::lineRead);
        if (!isSignalConnected(lineReadSignal))
            return;
        if (const QString text = QString::fromLocal8Bit(line).trimmed(); !text.isEmpty())
            emit lineRead(text);
    });
    setUpSystem();
    watch(newProcess());
}

void ChildJob::watch(std::unique_ptr<QProcess> process)
{
    // Replacing m_process deletes the previous QProcess and with it its connections. runThrough
    // calls this again so that the launcher's process is watched instead.
    m_process = std::move(process);
    connect(m_process.get(), &QProcess::readyReadStandardOutput, this, [this] {
        childShowsItRuns();
        readStandardOutput();
    });
    connect(m_process.get(), &QProcess::readyReadStandardError, this, [this] {
        childShowsItRuns();
        takeOutput(m_process->readAllStandardError());
    });
    connect(m_process.get(), &QProcess::finished, this, &ChildJob::onFinished);
}

void ChildJob::readStandardOutput()
{
    const QByteArray piece = m_process->readAllStandardOutput();
    // With the report apart, standard output skips the tail and outputRead, so report bytes never
    // show up as lines.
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
    m_system.reset();
}

bool ChildJob::start(const ChildCommand &command)
{
    m_end = ChildEnd::NotEnded;
    m_startFailure.clear();
    m_reportApart = command.reportOnStandardOutput;
    // The mode is set on each start because the launcher path replaces m_process with a process of
    // its own.
    m_process->setProcessChannelMode(m_reportApart ? QProcess::SeparateChannels : QProcess::MergedChannels);
    if (startOnSystem(command))
        return true;
    m_end = ChildEnd::FailedToStart;
    return false;
}

void ChildJob::cancel()
{
    if (!isRunning())
        return;
    // Set before the ending so that onFinished, reached during the wait, records Cancelled rather
    // than Crashed.
    m_cancelling = true;
    if (endChildOnSystem())
        return;
    // This is the fallback when the system could not confirm the end. The unlimited wait makes
    // cancel() return only once finished() has been emitted.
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

void ChildJob::onFinished()
{
    childShowsItRuns();
    endWhatIsLeft();
    // Output still buffered is taken before the tail is finished and before finished(), so
    // listeners get every line first.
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
