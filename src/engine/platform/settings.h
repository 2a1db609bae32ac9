#pragma once

#include <QString>

#include <memory>
#include <optional>

class QSettings;

namespace brevanta {

// The keys the program keeps between runs, stored under the names stores already hold ("Option1"
// for SaveIntoFolder, ...); no other key is ever written.
enum class SettingKey {
    OutputFolder,
    SaveIntoFolder,
    SaveBesideSource,
    Extension,
    LastFolder,
    LastFolderDot,
    Snapshot
};

// The key's name in the store ("Output Folder", "Option1", ...).
QString settingKeyName(SettingKey key);

// Truth values as the store keeps them: "True" or "False".
QString truthText(bool value);

// A stored text as a truth value: the words True and False (any letter case) and decimal
// numbers (0 is false, any other number true), blanks around them allowed. Anything else,
// the empty text included, throws Failure (type mismatch).
bool truthFromText(const QString &text);

// The per-user settings store. Every call opens the store afresh, so a change made by another
// store object or another copy of the program is seen at the next read; every write reaches
// the disk before the call returns.
class Settings final
{
public:
    // The platform's native per-user store for organisation "Tavorin", application "Brevanta"
    // (the registry on Windows, a file under the user's configuration folder elsewhere).
    Settings();
    // A store of its own in the given INI file, for tests and tools.
    explicit Settings(QString iniFile);
    ~Settings();

    Settings(const Settings &) = delete;
    Settings &operator=(const Settings &) = delete;

    // The stored text, or the default when the key is absent. Reading never creates a key.
    QString getSetting(SettingKey key, const QString &defaultValue) const;

    // With the key's own default: the desktop folder with a trailing separator for
    // "Output Folder" (worked out only when the key is absent; throws Failure when there is no
    // desktop), "1" for "Option1", "0" for "Option2", "avi" for "Extension", else empty.
    QString getSetting(SettingKey key) const;

    // getSetting(key) as a truth value; throws Failure (type mismatch) on any other text.
    bool getTruth(SettingKey key) const;

    // Stores the text, replacing any earlier value. Every write that does not reach the disk (a
    // read-only file, a folder at the file's name, ...) throws Failure, path/file access, whose
    // details name the file and why; a handler that runs at every keystroke decides itself how
    // often to say so.
    void saveSetting(SettingKey key, const QString &value);
    void saveTruth(SettingKey key, bool value) { saveSetting(key, truthText(value)); }

private:
    // The store's file; empty for the registry.
    QString storeFile() const;
    // The native store's file for this organisation and application; empty where the store is
    // no file (the registry). Each system's own, in settings_linux.cpp and settings_win.cpp.
    static QString nativeStoreFile(const QString &organisation, const QString &application);
    // False when the file is a pipe, socket or device: opening it could wait for ever.
    bool isFileToOpen() const;
    std::unique_ptr<QSettings> open() const;
    std::optional<QString> stored(SettingKey key) const;

    QString m_iniFile; // empty: the native store
};

} // namespace brevanta
