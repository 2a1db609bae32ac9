// brevanta-launch PARENT DESCRIPTOR PROGRAM [ARGUMENT...]
//
// Runs PROGRAM with its arguments in a process group of its own and stays beside it, tied to
// the life of the process PARENT that started it. When PARENT ends in any way (even SIGKILL),
// or the launcher is asked to stop (SIGTERM, SIGINT, SIGHUP, SIGQUIT), the program's whole
// group is killed; when the program ends by itself, whatever it left running in its group, or
// orphaned below it, is killed too. The launcher then ends as the program did.
//
// DESCRIPTOR is "-" to run PROGRAM by its path, or an open descriptor of the file to run: what
// then runs is the file held since it was written, whatever is done to its folder meanwhile.
// PROGRAM then only names it to itself (its argv[0]).
//
// Starting children through this small program also lets a large program start them without
// copying itself (a child set-up step in the large program would force a full fork per child).

#ifdef __linux__

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

constexpr int kStops[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};

// Kills every process this launcher has as a child, apart from the program (adopted ones, as a
// subreaper); true when there was one.
bool killAdopted(pid_t program)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/task/%d/children", int(::getpid()));
    FILE *list = std::fopen(path, "re");
    if (!list)
        return false;
    bool any = false;
    long pid = 0;
    while (std::fscanf(list, "%ld", &pid) == 1) {
        if (pid != program) {
            ::kill(pid_t(pid), SIGKILL);
            any = true;
        }
    }
    std::fclose(list);
    return any;
}

// Ends the program's group and everything adopted, and reaps them all.
void endEverything(pid_t program)
{
    ::kill(-program, SIGKILL);
    killAdopted(program);
    for (;;) {
        const pid_t reaped = ::waitpid(-1, nullptr, __WALL);
        if (reaped < 0 && errno == ECHILD)
            return;
        if (reaped > 0) // a grandchild adopted meanwhile comes next
            killAdopted(program);
    }
}

[[noreturn]] void endAs(int status)
{
    if (WIFSIGNALED(status)) {
        const int signalNumber = WTERMSIG(status);
        const rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        std::signal(signalNumber, SIG_DFL);
        sigset_t only;
        sigemptyset(&only);
        sigaddset(&only, signalNumber);
        ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
        ::raise(signalNumber);
        std::_Exit(128 + signalNumber);
    }
    std::_Exit(WIFEXITED(status) ? WEXITSTATUS(status) : 1);
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 4)
        return 127;
    const long parent = std::strtol(argv[1], nullptr, 10);
    const bool byDescriptor = std::strcmp(argv[2], "-") != 0;
    const int descriptor = byDescriptor ? int(std::strtol(argv[2], nullptr, 10)) : -1;

    // Stop requests and the child's end are taken in turn below, never in a handler.
    sigset_t watched;
    sigemptyset(&watched);
    for (const int signalNumber : kStops)
        sigaddset(&watched, signalNumber);
    sigaddset(&watched, SIGCHLD);
    sigset_t before;
    ::sigprocmask(SIG_BLOCK, &watched, &before);
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent) // the parent ended before the line above took effect
        return 127;
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);

    // The child tells a failed start through this pipe; a successful exec closes it.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return 126;
    const pid_t program = ::fork();
    if (program < 0)
        return 126;
    if (program == 0) {
        ::close(report[0]);
        ::setpgid(0, 0);
        ::sigprocmask(SIG_SETMASK, &before, nullptr);
        char **arguments = argv + 3;
        if (byDescriptor)
            ::execveat(descriptor, "", arguments, environ, AT_EMPTY_PATH);
        else
            ::execv(arguments[0], arguments);
        const int error = errno;
        [[maybe_unused]] const ssize_t written = ::write(report[1], &error, sizeof error);
        ::_exit(127);
    }
    ::setpgid(program, program); // either side may do it first
    ::close(report[1]);
    int error = 0;
    ssize_t got;
    do
        got = ::read(report[0], &error, sizeof error);
    while (got < 0 && errno == EINTR);
    ::close(report[0]);
    if (got == ssize_t(sizeof error)) {
        std::fprintf(stderr, "brevanta-launch: cannot run %s: %s\n", argv[3], std::strerror(error));
        endEverything(program);
        return error == ENOENT ? 127 : 126;
    }

    for (;;) {
        siginfo_t info{};
        if (::sigwaitinfo(&watched, &info) < 0)
            continue;
        if (info.si_signo != SIGCHLD) {
            ::kill(-program, SIGKILL);
            continue;
        }
        // The program's end is seen without reaping it, so its group id stays taken until
        // what is left in the group has been killed.
        siginfo_t ended{};
        if (::waitid(P_PID, id_t(program), &ended, WEXITED | WNOHANG | WNOWAIT) != 0 || ended.si_pid != program) {
            // An adopted grandchild ended: reap it (never the program, still running).
            siginfo_t other{};
            while (::waitid(P_ALL, 0, &other, WEXITED | WNOHANG | WNOWAIT) == 0 && other.si_pid != 0
                   && other.si_pid != program) {
                ::waitpid(other.si_pid, nullptr, 0);
                other = {};
            }
            continue;
        }
        int status = 0;
        ::kill(-program, SIGKILL);
        ::waitpid(program, &status, 0);
        endEverything(program);
        endAs(status);
    }
}

#else

// Only Linux starts children through the launcher.
int main()
{
    return 127;
}

#endif
