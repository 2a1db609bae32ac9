// The settings store on every system; where each system's native store keeps its file is in
// settings_linux.cpp and settings_win.cpp.

#include "platform/settings.h"

#include "platform/files.h"
#include "util/failure.h"
#include "util/paths.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>

namespace brevanta {

namespace {

const QString kOrganisation = QStringLiteral("Tavorin");
const QString kApplication = QStringLiteral("Brevanta");
const QString kTrue = QStringLiteral("True");
const QString kFalse = QStringLiteral("False");

} // namespace

QString settingKeyName(SettingKey key)
{
    switch (key) {
    case SettingKey::OutputFolder: return QStringLiteral("Output Folder");
    case SettingKey::SaveIntoFolder: return QStringLiteral("Option1");
    case SettingKey::SaveBesideSource: return QStringLiteral("Option2");
    case SettingKey::Extension: return QStringLiteral("Extension");
    case SettingKey::LastFolder: return QStringLiteral("LastFolder");
    case SettingKey::LastFolderDot: return QStringLiteral("LastFolderDot");
    case SettingKey::Snapshot: return QStringLiteral("Snapshot");
    }
    Q_UNREACHABLE();
    return {};
}

QString truthText(bool value)
{
    return value ? kTrue : kFalse;
}

bool truthFromText(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.compare(kTrue, Qt::CaseInsensitive) == 0)
        return true;
    if (trimmed.compare(kFalse, Qt::CaseInsensitive) == 0)
        return false;
    // Plain decimal notation only: no hexadecimal, no "inf" or "nan", no group separators. The
    // number is zero exactly when its digits before any exponent are all zeros.
    static const QRegularExpression decimal(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
    if (const QRegularExpressionMatch match = decimal.match(trimmed); match.hasMatch()) {
        static const QRegularExpression nonZeroDigit(QStringLiteral("[1-9]"));
        return match.captured(1).contains(nonZeroDigit);
    }
    throw Failure(Failure::TypeMismatch);
}

Settings::Settings() = default;

Settings::Settings(QString iniFile) : m_iniFile(std::move(iniFile)) {}

Settings::~Settings() = default;

QString Settings::storeFile() const
{
    if (!m_iniFile.isEmpty())
        return m_iniFile;
    return nativeStoreFile(kOrganisation, kApplication);
}

bool Settings::isFileToOpen() const
{
    const QString file = storeFile();
    return file.isEmpty() || fileKind(file) != FileKind::Other;
}

std::unique_ptr<QSettings> Settings::open() const
{
    const QString file = storeFile();
    if (file.isEmpty())
        return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, kOrganisation, kApplication);
    return std::make_unique<QSettings>(file, QSettings::IniFormat);
}

std::optional<QString> Settings::stored(SettingKey key) const
{
    // A pipe at the file's name would hold the program in its open: read as an unreadable file.
    if (!isFileToOpen())
        return std::nullopt;
    const QVariant value = open()->value(settingKeyName(key));
    if (!value.isValid())
        return std::nullopt;
    return value.toString();
}

QString Settings::getSetting(SettingKey key, const QString &defaultValue) const
{
    return stored(key).value_or(defaultValue);
}

QString Settings::getSetting(SettingKey key) const
{
    switch (key) {
    case SettingKey::OutputFolder:
        // The desktop is looked up only when it is needed: a stored folder needs no desktop.
        if (std::optional<QString> folder = stored(key))
            return *folder;
        return desktopPath();
    case SettingKey::SaveIntoFolder: return getSetting(key, QStringLiteral("1"));
    case SettingKey::SaveBesideSource: return getSetting(key, QStringLiteral("0"));
    case SettingKey::Extension: return getSetting(key, QStringLiteral("avi"));
    case SettingKey::LastFolder:
    case SettingKey::LastFolderDot:
    case SettingKey::Snapshot: return getSetting(key, QString());
    }
    Q_UNREACHABLE();
    return {};
}

bool Settings::getTruth(SettingKey key) const
{
    return truthFromText(getSetting(key));
}

void Settings::saveSetting(SettingKey key, const QString &value)
{
    const bool toOpen = isFileToOpen();
    QString file = storeFile();
    if (toOpen) {
        const std::unique_ptr<QSettings> store = open();
        // A value stored already is not written again, the file's rewrite being most of a save;
        // where the file could not be written, the write is tried all the same, and says so.
        const QVariant before = store->value(settingKeyName(key));
        if (store->status() == QSettings::NoError && before.isValid() && before.toString() == value
            && QFileInfo(store->fileName()).isWritable())
            return;
        store->setValue(settingKeyName(key), value);
        store->sync();
        if (store->status() == QSettings::NoError)
            return;
        file = store->fileName();
    }
    const QFileInfo info(file);
    QString why;
    if (!toOpen)
        why = QStringLiteral("it is not a regular file (a named pipe, socket or device)");
    else if (info.isDir())
        why = QStringLiteral("a folder has its name");
    else if (info.exists() && !info.isWritable())
        why = QStringLiteral("the file is read-only");
    else
        why = QStringLiteral("the file or its folder cannot be written");
    throw Failure(
        Failure::PathFileAccess, Failure::standardDescription(Failure::PathFileAccess),
        QStringLiteral("The settings could not be saved to %1: %2.").arg(QDir::toNativeSeparators(file), why));
}

} // namespace brevanta
