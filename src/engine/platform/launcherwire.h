#pragma once

// What a program tells a launcher started ahead (brevanta-launch --ahead) over its control
// socket, and the launcher's answer: written once, here, for both sides. Plain C++ and the
// system's socket calls, no Qt: the launcher includes it too. Linux only.
//
// The message: a CommandHeader, and with it as SCM_RIGHTS the descriptors of the folder to run
// in, of the held file when one runs, and of the handed files, in that order; then
// header.textBytes of null-terminated strings: the program's argv (its name first), then the
// environment entries. The answer: an Answer, the program's id once it runs (which is its
// process group's), or minus the error number when it cannot run.

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

namespace brevanta::launcherwire {

// Raised whenever the message changes: a launcher refuses a message of another version, so a
// program and a launcher from different builds never misread each other.
constexpr std::uint8_t kVersion = 1;

// The most files a child is handed besides its standard ones, and the numbers they may go to.
constexpr int kMostHandedFiles = 4;
constexpr std::uint32_t kFirstHandedNumber = 3;
constexpr std::uint32_t kLastHandedNumber = kFirstHandedNumber + kMostHandedFiles - 1;
// The folder, the held file and the handed files.
constexpr int kMostPassed = 2 + kMostHandedFiles;
constexpr std::uint32_t kMostTextBytes = 64u << 20;

struct CommandHeader
{
    std::uint8_t version = kVersion; // first, whatever else changes
    std::uint8_t runsHeld = 0;       // 1: a held file runs, its descriptor after the folder's
    std::uint8_t mergeOutputs = 0;   // 1: standard error goes where standard output goes
    std::uint8_t handedCount = 0;
    std::uint32_t arguments = 0; // strings of the argv, the program's name first
    std::uint32_t entries = 0;   // environment entries after them
    std::uint32_t textBytes = 0;
    std::uint32_t handedAt[kMostHandedFiles] = {}; // the number each handed file goes to
};

using Answer = std::int32_t;

// Sends the header with the descriptors, then the text. False when the launcher's end is gone
// or the descriptors are too many.
inline bool sendCommand(int socket, const CommandHeader &header, const int *passed, int passedCount, const char *text,
                        std::size_t textBytes)
{
    if (passedCount < 1 || passedCount > kMostPassed)
        return false;
    const std::size_t passedBytes = std::size_t(passedCount) * sizeof(int);
    alignas(cmsghdr) char space[CMSG_SPACE(kMostPassed * sizeof(int))] = {};
    iovec part{const_cast<CommandHeader *>(&header), sizeof header};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = space;
    message.msg_controllen = CMSG_SPACE(passedBytes);
    cmsghdr *control = CMSG_FIRSTHDR(&message);
    control->cmsg_level = SOL_SOCKET;
    control->cmsg_type = SCM_RIGHTS;
    control->cmsg_len = CMSG_LEN(passedBytes);
    std::memcpy(CMSG_DATA(control), passed, passedBytes);
    ssize_t sent;
    do
        sent = ::sendmsg(socket, &message, MSG_NOSIGNAL);
    while (sent < 0 && errno == EINTR);
    if (sent != ssize_t(sizeof header))
        return false;
    for (std::size_t done = 0; done < textBytes;) {
        const ssize_t wrote = ::send(socket, text + done, textBytes - done, MSG_NOSIGNAL);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return false;
        done += std::size_t(wrote);
    }
    return true;
}

enum class Received {
    Command,      // the header and its descriptors, within the limits above
    Nothing,      // the socket closed first
    OtherVersion, // a message of another version: nothing else of it is read
    Malformed,
};

// Receives a header and its descriptors (close-on-exec). The version byte is read first and
// alone, so a message of another version is refused whatever its length; *version says which.
inline Received receiveHeader(int socket, CommandHeader &header, int (&passed)[kMostPassed], int &passedCount,
                              std::uint8_t *version = nullptr)
{
    std::uint8_t first = 0;
    ssize_t got;
    do
        got = ::recv(socket, &first, 1, MSG_PEEK);
    while (got < 0 && errno == EINTR);
    if (got <= 0)
        return got == 0 ? Received::Nothing : Received::Malformed;
    if (version)
        *version = first;
    if (first != kVersion)
        return Received::OtherVersion;
    iovec part{&header, sizeof header};
    alignas(cmsghdr) char space[CMSG_SPACE(kMostPassed * sizeof(int))] = {};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = space;
    message.msg_controllen = sizeof space;
    do
        got = ::recvmsg(socket, &message, MSG_WAITALL | MSG_CMSG_CLOEXEC);
    while (got < 0 && errno == EINTR);
    passedCount = 0;
    for (cmsghdr *item = CMSG_FIRSTHDR(&message); item; item = CMSG_NXTHDR(&message, item)) {
        if (item->cmsg_level == SOL_SOCKET && item->cmsg_type == SCM_RIGHTS) {
            passedCount = int((item->cmsg_len - CMSG_LEN(0)) / sizeof(int));
            if (passedCount > kMostPassed)
                return Received::Malformed;
            std::memcpy(passed, CMSG_DATA(item), std::size_t(passedCount) * sizeof(int));
        }
    }
    if (got != ssize_t(sizeof header) || header.arguments < 1 || header.textBytes > kMostTextBytes
        || header.runsHeld > 1 || header.handedCount > kMostHandedFiles
        || passedCount != 1 + header.runsHeld + header.handedCount)
        return Received::Malformed;
    for (int i = 0; i < header.handedCount; ++i) {
        if (header.handedAt[i] < kFirstHandedNumber || header.handedAt[i] > kLastHandedNumber)
            return Received::Malformed;
    }
    return Received::Command;
}

// Reads exactly this many bytes, waiting for them.
inline bool receiveText(int socket, char *into, std::size_t size)
{
    while (size > 0) {
        const ssize_t got = ::read(socket, into, size);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        into += got;
        size -= std::size_t(got);
    }
    return true;
}

inline void sendAnswer(int socket, Answer answer)
{
    ::send(socket, &answer, sizeof answer, MSG_NOSIGNAL);
}

// Reads the answer without waiting: 1 when it came, 0 when the socket closed without one (or
// with a part), -1 with errno EAGAIN when it has not come yet, or another error.
inline int receiveAnswer(int socket, Answer &answer)
{
    ssize_t got;
    do
        got = ::recv(socket, &answer, sizeof answer, MSG_DONTWAIT);
    while (got < 0 && errno == EINTR);
    if (got < 0)
        return -1;
    return got == ssize_t(sizeof answer) ? 1 : 0;
}

} // namespace brevanta::launcherwire
