// The folder picker's rules, which need no dialog; each system's listing and native paths are
// in platform/pickerlisting_linux.cpp and pickerlisting_win.cpp.

#include "logic/folderpicker.h"

#include "platform/files.h"
#include "util/systemname.h"

#include <QDir>

#include <algorithm>

namespace brevanta::window {

namespace {

const QString kNotChosen = QStringLiteral("This folder was not chosen: ");

} // namespace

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
    listPickerFolderNames(nativeFolder, cancelled, [&](const QByteArray &name) {
        QString shown = SystemName::fromBytes(name).shown();
        QString key = shown.toCaseFolded();
        found.push_back({{name, std::move(shown)}, std::move(key)});
    });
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
    return nativeParent.endsWith('/') ? nativeParent + nativeName : nativeParent + '/' + nativeName;
}

QString pickerRefusal(const QByteArray &nativePath)
{
    const SystemName path = SystemName::fromBytes(nativePath);
    const Refusal why = path.refusal();
    return why ? kNotChosen + path.shown() + QStringLiteral("\r\r") + why.reason() : QString();
}

} // namespace brevanta::window
