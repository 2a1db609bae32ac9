#pragma once

#include <QByteArray>

#include <sys/inotify.h>
#include <unistd.h>

// Counts how often a file or folder is opened from now on, by anyone (inotify). Closes are
// watched too: the system folds an event into an unread one just like it, so two opens in a row
// would otherwise count as one.
class OpenWatch final
{
public:
    explicit OpenWatch(const QByteArray &path) : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        m_watching = m_fd >= 0 && ::inotify_add_watch(m_fd, path.constData(), IN_OPEN | IN_CLOSE) >= 0;
    }
    ~OpenWatch()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    OpenWatch(const OpenWatch &) = delete;
    OpenWatch &operator=(const OpenWatch &) = delete;

    bool isWatching() const { return m_watching; }

    // The opens seen since the last call.
    int opens()
    {
        int opens = 0;
        alignas(inotify_event) char events[4096];
        for (ssize_t got; (got = ::read(m_fd, events, sizeof events)) > 0;) {
            for (ssize_t at = 0; at < got;) {
                const auto *event = reinterpret_cast<const inotify_event *>(events + at);
                opens += (event->mask & IN_OPEN) != 0 ? 1 : 0;
                at += ssize_t(sizeof(inotify_event)) + event->len;
            }
        }
        return opens;
    }

private:
    const int m_fd;
    bool m_watching = false;
};
