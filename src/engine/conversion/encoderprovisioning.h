#pragma once

#include "platform/childjob.h"
#include "util/systemname.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

namespace brevanta {

class HeldFolder;
class HeldProgram;

// The encoder written into a folder made for one run inside the temporary folder, for this
// user alone, where the system refuses programs held in memory. The temporary folder is held
// open: the run folder is made, the encoder written and started, and everything removed
// relative to it, so nothing re-pointed on the way meanwhile can redirect them. A lock inside
// tells later runs that this run is still alive; the folder is removed with everything in it
// when the object goes.
class EncoderTempFolder final
{
    Q_DISABLE_COPY_MOVE(EncoderTempFolder)

public:
    // Throws Failure, naming the temporary folder, when the encoder cannot be written there or
    // could not run from there.
    EncoderTempFolder(const QByteArray &encoderBytes, HeldFolder &temporaryFolder);
    ~EncoderTempFolder();

    QString encoderPath() const;
    const HeldProgram &program() const { return *m_program; }
    // The run folder.
    QString path() const;

private:
    std::unique_ptr<HeldFolder> m_folder;
    std::unique_ptr<HeldProgram> m_program;
};

// The encoder held for one run, so that what runs is the program's own encoder whatever is
// done to any folder meanwhile (children named by encoderPath() start from the held file). On
// Linux it is held in sealed memory, which no mount option stops from running; where the
// system refuses that, and on Windows, it is written to a run folder (EncoderTempFolder). A
// temporary folder in which another user could rename or replace entries is not used: the
// system's own temporary folder is, and notice() says so. Run folders that killed runs left
// in the folder used are removed first.
class HeldEncoder final
{
    Q_DISABLE_COPY_MOVE(HeldEncoder)

public:
    // The temporary folder as the system names it (systemPath). Throws Failure, naming the
    // folder, when the encoder cannot be held where it may run.
    HeldEncoder(const QByteArray &encoderBytes, const SystemName &temporaryFolder);
    HeldEncoder(const QByteArray &encoderBytes, const QString &temporaryFolder);
    ~HeldEncoder();

    QString encoderPath() const;
    // The held encoder a child is started from (ChildCommand::heldProgram).
    const HeldProgram &program() const;
    // Why the temporary folder given was not used; empty when it was.
    QString notice() const { return m_notice; }

private:
    std::unique_ptr<HeldProgram> m_program;
    std::unique_ptr<EncoderTempFolder> m_tempFolder;
    QString m_notice;
};

// The temporary folder a run's encoder goes to, opened and held: the one given (as the system
// names it), or, when another user could rename or replace entries in it or on the way to
// it, the system's own (notice says why). Null when the one given cannot be opened (*why says
// why, *missing when it is not there). Throws Failure when neither is safe.
std::unique_ptr<HeldFolder> safeTemporaryFolder(const SystemName &temporaryFolder, QString *notice,
                                                QString *why = nullptr, bool *missing = nullptr);

// The encoder one run starts its children from: the built-in encoder's private copy in the
// temporary folder, or a program the user named. Remembers why there is none, so that every
// file of the run can say it. While it has an encoder, from provide() or useProgram() until
// release() or its end, a launcher is kept started ahead of the run's next child.
class RunEncoder final
{
    Q_DISABLE_COPY_MOVE(RunEncoder)

public:
    RunEncoder();
    ~RunEncoder();

    // Puts a private copy of these bytes in the temporary folder, removing what killed runs
    // left there first. Throws Failure when it cannot, after noting the reason.
    void provide(const QByteArray &encoderBytes);
    // Runs the program at this path instead.
    void useProgram(const QString &path);
    // Why there is no encoder; the first reason noted is kept.
    void noteFailure(const QString &reason);
    // Removes the private copy; no launcher is kept ready any more.
    void release();

    // Empty when there is no encoder.
    QString path() const { return m_path; }
    // The private copy children start from; null for a program the user named, run by its path.
    const HeldProgram *heldProgram() const;
    // Why a file cannot be encoded for want of the encoder, or nothing when there is one.
    std::optional<QString> missingReason() const;

private:
    std::unique_ptr<HeldEncoder> m_held;
    QString m_path;
    std::optional<QString> m_failure;
    std::optional<ChildJob::KeepLauncherReady> m_launcherReady;
};

} // namespace brevanta
