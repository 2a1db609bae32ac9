#include "platform/leftovers.h"

#include <QDir>
#include <QDirIterator>

#include <windows.h>

#include <aclapi.h>

namespace brevanta {

namespace {

// True when the file's owner is the user running the program.
bool isOwnedByUser(const std::wstring &path)
{
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                              nullptr, &descriptor)
        != ERROR_SUCCESS)
        return false;
    bool own = false;
    HANDLE token = nullptr;
    if (owner && OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        DWORD size = 0;
        GetTokenInformation(token, TokenUser, nullptr, 0, &size);
        QByteArray user(qsizetype(size), Qt::Uninitialized);
        if (size > 0 && GetTokenInformation(token, TokenUser, user.data(), size, &size))
            own = EqualSid(owner, reinterpret_cast<TOKEN_USER *>(user.data())->User.Sid);
        CloseHandle(token);
    }
    LocalFree(descriptor);
    return own;
}

} // namespace

int removeLeftovers(const QString &folder, const std::function<bool(const QString &name)> &isLeftover)
{
    int removed = 0;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System);
    while (it.hasNext()) {
        it.next();
        if (!isLeftover(it.fileName()))
            continue;
        const std::wstring path = QDir::toNativeSeparators(it.filePath()).toStdWString();
        WIN32_FILE_ATTRIBUTE_DATA data{};
        if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)
            || (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0
            || (data.nFileSizeHigh == 0 && data.nFileSizeLow == 0) || !isOwnedByUser(path))
            continue;
        // A live run's encoder has the file open without sharing its deletion: refused then.
        if (DeleteFileW(path.c_str()))
            ++removed;
    }
    return removed;
}

} // namespace brevanta
