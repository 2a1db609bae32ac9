/*
 * Serves a folder picker that walks folders by native byte paths: QFile's file-name bytes on Unix,
 * UTF-8 on Windows, with pickerNativePath and pickerPathText converting each way and
 * pickerChildPath joining a parent and a name. listPickerFolders gathers a folder's visible
 * subfolders, names each through escapedName and sorts them. pickerStartFolder, pickedFolder and
 * pickerRefusal check a path before it is offered or accepted.
 */
#include "platform/folderpicker.h"

#include "platform/files.h"
#include "util/nameencoding.h"

#include <QDir>
#include <QFile>

#include <algorithm>

#ifdef Q_OS_UNIX
#include <dirent.h>
#include <sys/stat.h>
#else
#include <QDirIterator>
#endif

namespace brevanta {

namespace {

const QString kNotChosen = QStringLiteral("This folder was not chosen: ");

#ifdef Q_OS_UNIX

// Reports each subfolder not starting with "." by its raw bytes, links to folders included. A
// folder that cannot be opened yields nothing, and cancellation is checked after each entry.
void listFolders(const QByteArray &nativeFolder, const std::function<bool()> &cancelled,
                 const std::function<void(const QByteArray &name)> &take)
{
    DIR *dir = ::opendir(nativeFolder.constData());
    if (!dir)
        return;
    while (const dirent *entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.') // hidden, and "." and ".."
            continue;
        bool isFolder = entry->d_type == DT_DIR;
        // Only a link or a file system without entry types costs a look at the entry itself.
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            struct stat target = {};
            // Flags 0 follow the link, so a link to a folder counts as a folder and a broken link
            // as none.
            isFolder = ::fstatat(::dirfd(dir), entry->d_name, &target, 0) == 0 && S_ISDIR(target.st_mode);
        }
        if (isFolder)
            take(QByteArray(entry->d_name));
        if (cancelled && cancelled())
            break;
    }
    ::closedir(dir);
}

#else

void listFolders(const QByteArray &nativeFolder, const std::function<bool()> &cancelled,
                 const std::function<void(const QByteArray &name)> &take)
{
    // Names there are UTF-16, which UTF-8 holds exactly; hidden and system folders are left
    // out as the shell's browse dialog leaves them out.
    QDirIterator it(QString::fromUtf8(nativeFolder), QDir::Dirs | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        take(it.fileName().toUtf8());
        if (cancelled && cancelled())
            break;
    }
}

#endif

} // namespace

// Falls back from the given folder to the desktop, then to the home folder, which is returned
// without being checked.
QString pickerStartFolder(const QString &startFolder)
{
    if (!startFolder.isEmpty() && isFolder(startFolder))
        return startFolder;
    const QString desktop = specialFolderPath(0);
    if (!desktop.isEmpty() && isFolder(desktop))
        return desktop;
    return QDir::toNativeSeparators(QDir::homePath());
}

QString pickedFolder(const QString &chosen)
{
    if (chosen.isEmpty() || !isFolder(chosen))
        return {};
    return withoutTrailingSeparator(QDir::toNativeSeparators(chosen));
}

QList<QByteArray> pickerRoots()
{
    QList<QByteArray> roots;
    for (const QFileInfo &drive : QDir::drives())
        roots.append(pickerNativePath(drive.absoluteFilePath()));
    return roots;
}

QList<PickerFolder> listPickerFolders(const QByteArray &nativeFolder, const std::function<bool()> &cancelled)
{
    struct Sorted
    {
        PickerFolder folder;
        QString key;
    };
    std::vector<Sorted> found;
    listFolders(nativeFolder, cancelled, [&](const QByteArray &name) {
        QString shown = escapedName(name);
        QString key = shown.toCaseFolded();
        found.push_back({{name, std::move(shown)}, std::move(key)});
    });
    // Sorts by case-folded shown name; equal keys, such as "A" and "a", fall back to the raw
    // bytes, so the order never depends on the order of reading.
    std::sort(found.begin(), found.end(), [](const Sorted &a, const Sorted &b) {
        const int order = a.key.compare(b.key);
        return order != 0 ? order < 0 : a.folder.nativeName < b.folder.nativeName;
    });
    QList<PickerFolder> folders;
    folders.reserve(qsizetype(found.size()));
    for (Sorted &entry : found)
        folders.append(std::move(entry.folder));
    return folders;
}

QByteArray pickerChildPath(const QByteArray &nativeParent, const QByteArray &nativeName)
{
    // A root "/" gets no second slash: "/" and "usr" give "/usr", while "/usr" and "lib" give
    // "/usr/lib".
    return nativeParent.endsWith('/') ? nativeParent + nativeName : nativeParent + '/' + nativeName;
}

QString pickerPathText(const QByteArray &nativePath)
{
#ifdef Q_OS_WIN
    return QString::fromUtf8(nativePath);
#else
    return QFile::decodeName(nativePath);
#endif
}

QByteArray pickerNativePath(const QString &path)
{
    const QString cleaned = QDir::fromNativeSeparators(path);
#ifdef Q_OS_WIN
    return cleaned.toUtf8();
#else
    return QFile::encodeName(cleaned);
#endif
}

QString pickerRefusal(const QByteArray &nativePath)
{
    const QString why = unfaithfulNameReason(nativePath);
    // An empty reason means the path is accepted; otherwise the message joins the escaped path and
    // the reason with two carriage returns.
    return why.isEmpty() ? QString() : kNotChosen + escapedName(nativePath) + QStringLiteral("\r\r") + why;
}

} // namespace brevanta
