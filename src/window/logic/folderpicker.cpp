// The folder picker's rules, which need no dialog; each system's listing and native paths are
// in platform/pickerlisting_linux.cpp and pickerlisting_win.cpp.

#include "logic/folderpicker.h"

#include "platform/files.h"

#include <QDir>

#include <algorithm>

namespace brevanta::window {

namespace {

const QString kNotChosen = QStringLiteral("This folder was not chosen: ");

} // namespace

QString pickerStartFolder(const QString &startFolder)
{
    // An empty start folder skips the folder test; the home folder, the last choice, is not
    // tested.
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
    // Each drive's absolute path is turned into the picker's native byte form.
    for (const QFileInfo &drive : QDir::drives())
        roots.append(pickerNativePath(drive.absoluteFilePath()));
    return roots;
}

QList<SystemName> listPickerFolders(const QByteArray &nativeFolder, const std::function<bool()> &cancelled)
{
    struct Sorted
    {
        SystemName name;
        QString key;
    };
    std::vector<Sorted> found;
    // The case-folded key is computed once per name, not at every comparison.
    listPickerFolderNames(nativeFolder, cancelled, [&](const SystemName &name) {
        found.push_back({name, name.shown().toCaseFolded()});
    });
    // Equal folded keys fall back to comparing the names themselves, so names that differ only in
    // case get a fixed order.
    std::sort(found.begin(), found.end(), [](const Sorted &a, const Sorted &b) {
        const int order = a.key.compare(b.key);
        return order != 0 ? order < 0 : a.name < b.name;
    });
    QList<SystemName> names;
    names.reserve(qsizetype(found.size()));
    for (Sorted &entry : found)
        names.append(std::move(entry.name));
    return names;
}

QByteArray pickerChildPath(const QByteArray &nativeParent, const QByteArray &name)
{
    // Adds a separator only when the parent lacks one: "/" with "usr" gives "/usr", and "/data"
    // with "x" gives "/data/x".
    return nativeParent.endsWith('/') ? nativeParent + name : nativeParent + '/' + name;
}

Refusal pickerRefusal(const QByteArray &nativePath)
{
    const SystemName path = SystemName::fromBytes(nativePath);
    const Refusal why = path.refusal();
    // The refusal puts the path's shown form and the reason in separate paragraphs, with the
    // "\r\r" break that message boxes take.
    return why ? Refusal(kNotChosen + path.shown() + QStringLiteral("\r\r") + why.reason()) : Refusal();
}

} // namespace brevanta::window
