/*
 * Keeps a table of numbered clean-ups behind one lock. The first add registers an exit handler
 * that runs whatever is still in the table, and withdraw drops an entry by its number.
 */
#include "util/exitcleanup.h"

#include <QHash>
#include <QMutex>

#include <cstdlib>

namespace brevanta {

namespace {

QMutex g_lock;
int g_next = 0;
bool g_registered = false;

QHash<int, std::function<void()>> &pending()
{
    // Never destroyed: the exit handler may run after static objects are gone.
    static auto *cleanups = new QHash<int, std::function<void()>>;
    return *cleanups;
}

void runPending()
{
    QHash<int, std::function<void()>> due;
    {
        const QMutexLocker locker(&g_lock);
        // Emptying the table under the lock and running the copy outside it lets a clean-up call
        // add or withdraw without deadlock, and each runs at most once, in no set order.
        due.swap(pending());
    }
    for (const std::function<void()> &cleanup : std::as_const(due))
        cleanup();
}

} // namespace

int ExitCleanup::add(std::function<void()> cleanup)
{
    const QMutexLocker locker(&g_lock);
    if (!g_registered) {
        std::atexit(runPending);
        g_registered = true;
    }
    pending().insert(++g_next, std::move(cleanup));
    return g_next;
}

void ExitCleanup::withdraw(int id)
{
    const QMutexLocker locker(&g_lock);
    pending().remove(id);
}

} // namespace brevanta
