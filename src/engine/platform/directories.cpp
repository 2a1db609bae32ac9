// What folder listings and names share on every system; the listings themselves are in
// directories_linux.cpp and directories_win.cpp.

#include "platform/directories.h"

#include <QDir>

namespace brevanta {

// Checks the characters in order and answers with the first one that fails, so a name holding both
// a colon and a star is refused for the colon. Without Windows' rules every name passes.
Refusal unusableNameRefusal(QStringView name, bool windowsRules)
{
    if (!windowsRules)
        return {};
    for (const QChar c : name) {
        if (c == u':')
            return Refusal(
                QStringLiteral("Windows reads the colon in this name as naming a stream of another file, not a "
                               "file of its own: it cannot be opened."));
        // Code units below 32 are the control characters; the reason gives the value as two hex
        // digits, so a tab reads 0x09.
        if (c.unicode() < 32)
            return Refusal(
                QStringLiteral("Its name holds a control character (%1), which Windows does not allow in names: "
                               "it cannot be opened here.")
                    .arg(QStringLiteral("0x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'))));
        if (QStringView(u"<>\"/\\|?*").contains(c))
            return Refusal(
                QStringLiteral("Its name holds %1, which Windows does not allow in names (the file was made by "
                               "another system): it cannot be opened here.")
                    .arg(c));
    }
    return {};
}

bool isDeviceName(QStringView name, bool windowsRules)
{
    if (!windowsRules)
        return false;
    // Before the first dot, blanks at the end not counting: "CON.avi" and "nul .txt" are devices.
    QStringView stem = name.left(name.indexOf(u'.') < 0 ? name.size() : name.indexOf(u'.'));
    // Blanks after the stem are dropped before the compare: "nul .txt" gives the stem "nul ", then
    // "nul", which matches NUL.
    while (stem.endsWith(u' '))
        stem.chop(1);
    for (const QStringView device : {u"CON", u"PRN", u"AUX", u"NUL"}) {
        if (stem.compare(device, Qt::CaseInsensitive) == 0)
            return true;
    }
    // COM1 to COM9 and LPT1 to LPT9, the superscript digits included.
    if (stem.size() == 4
        && (stem.left(3).compare(u"COM", Qt::CaseInsensitive) == 0
            || stem.left(3).compare(u"LPT", Qt::CaseInsensitive) == 0)) {
        // Only a stem of exactly four characters gets here, so "COM10" is no device while "lpt3"
        // is.
        const QChar digit = stem.at(3);
        return (digit >= u'1' && digit <= u'9') || digit == u'\u00b9' || digit == u'\u00b2' || digit == u'\u00b3';
    }
    return false;
}

QString reachablePath(const QString &path, bool windowsRules)
{
    // A path already in the "\\?\" or "\\.\" form is handed back unchanged.
    if (!windowsRules || path.startsWith(QStringLiteral("\\\\?\\")) || path.startsWith(QStringLiteral("\\\\.\\")))
        return path;
    const QString native = QString(path).replace(u'/', u'\\');
    const QString name = native.mid(native.lastIndexOf(u'\\') + 1);
    // Only the last name decides: "C:\nul\a.txt" is returned as given, since "a.txt" is no device
    // and ends in neither a dot nor a blank.
    if (name.isEmpty() || name == u"." || name == u".."
        || (!isDeviceName(name, true) && !name.endsWith(u'.') && !name.endsWith(u' ')))
        return path;
    QString absolute = native;
    const bool fromDrive =
        native.size() >= 3 && native.at(0).isLetter() && native.at(1) == u':' && native.at(2) == u'\\';
    // A share path such as "\\host\dir\con" loses its two leading backslashes and becomes
    // "\\?\UNC\host\dir\con".
    if (native.startsWith(QStringLiteral("\\\\")))
        return QStringLiteral("\\\\?\\UNC\\") + native.mid(2);
    // A relative path, or one without a drive letter, is first made absolute against the current
    // folder.
    if (!fromDrive)
        absolute = QDir::toNativeSeparators(QDir::current().absoluteFilePath(path));
    return QStringLiteral("\\\\?\\") + absolute;
}

void listFolder(const QString &folder, const std::function<void(const QString &name, bool isFolder)> &take)
{
    listFolderEntries(folder, [&take](const FolderEntry &entry) {
        // An entry whose name cannot be held exactly as text, or a link of another user, never
        // reaches take.
        if (entry.name.isExact() && !entry.isLinkOfAnotherUser)
            take(entry.name.text(), entry.isFolder);
    });
}

} // namespace brevanta
