#include "platform/leftovers.h"

#include "platform/files.h"

#include <QDir>
#include <QDirIterator>

#include <windows.h>

namespace brevanta {

namespace {

// The byte a live run locks in its file: far past any output, so the lock never stands in the
// way of the encoder's writes.
constexpr quint64 kMarkOffset = quint64(1) << 40;

OVERLAPPED markRange()
{
    OVERLAPPED at{};
    at.Offset = DWORD(kMarkOffset & 0xFFFFFFFFu);
    at.OffsetHigh = DWORD(kMarkOffset >> 32);
    return at;
}

bool sameFile(HANDLE a, HANDLE b)
{
    BY_HANDLE_FILE_INFORMATION one{}, other{};
    return GetFileInformationByHandle(a, &one) && GetFileInformationByHandle(b, &other)
           && one.dwVolumeSerialNumber == other.dwVolumeSerialNumber && one.nFileIndexHigh == other.nFileIndexHigh
           && one.nFileIndexLow == other.nFileIndexLow;
}

// Removes the entry when it is a leftover of the user's that no live run holds. It is looked at
// through a handle that asks no deleting, so that an encoder starting on a live run's file the
// same moment is never turned away; only a file found abandoned is opened to be deleted.
bool removeAbandoned(const QString &path)
{
    const std::wstring name = QDir::toNativeSeparators(path).toStdWString();
    constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    HANDLE look = CreateFileW(name.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (look == INVALID_HANDLE_VALUE)
        return false;
    bool removed = false;
    BY_HANDLE_FILE_INFORMATION facts{};
    OVERLAPPED at = markRange();
    if (GetFileInformationByHandle(look, &facts)
        && (facts.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0
        && (facts.nFileSizeHigh != 0 || facts.nFileSizeLow != 0) && isOwnedByCurrentUser(path)
        && LockFileEx(look, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
        // An encoder still writing it shares no deleting: this open is then refused.
        HANDLE doomed =
            CreateFileW(name.c_str(), DELETE, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (doomed != INVALID_HANDLE_VALUE) {
            FILE_DISPOSITION_INFO dispose{};
            dispose.DeleteFile = TRUE;
            removed = sameFile(look, doomed)
                      && SetFileInformationByHandle(doomed, FileDispositionInfo, &dispose, sizeof dispose);
            CloseHandle(doomed);
        }
        UnlockFileEx(look, 0, 1, 0, &at);
    }
    CloseHandle(look);
    return removed;
}

} // namespace

int removeLeftovers(const QString &folder, const std::function<bool(const QString &name)> &isLeftover)
{
    int removed = 0;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System);
    while (it.hasNext()) {
        it.next();
        if (isLeftover(it.fileName()) && removeAbandoned(it.filePath()))
            ++removed;
    }
    return removed;
}

LiveFileMark::LiveFileMark(const QString &path)
{
    // Shares everything, so the encoder may write it and the run rename or remove it.
    HANDLE file = CreateFileW(QDir::toNativeSeparators(path).toStdWString().c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    OVERLAPPED at = markRange();
    LockFileEx(file, LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at); // shared: enough to turn down the sweep's
    m_handle = reinterpret_cast<qintptr>(file);
}

LiveFileMark::~LiveFileMark()
{
    if (m_handle != -1)
        CloseHandle(reinterpret_cast<HANDLE>(m_handle));
}

} // namespace brevanta
