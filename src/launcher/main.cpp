// brevanta-launch PARENT DESCRIPTOR PROGRAM [ARGUMENT...]
// brevanta-launch PARENT --ahead CONTROL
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
// With --ahead the launcher is started before it is needed: it sets itself up, then waits on
// the socket CONTROL for what to run (the message of platform/launcherwire.h), so starting a
// child costs a message instead of starting a program; it answers with the program's id once
// the program runs. Told nothing (the socket closed, or a stop request), it ends. A message of
// another version is refused: the launcher says so on its standard error, answers with an
// error and ends. The program dies with the launcher.
//
// The program's standard output and error pass through the launcher, which hands them on in
// pieces at most every kForwardMilliseconds (at once when a piece is full, and all that is left
// at the program's end, before the launcher ends): an encoder rewrites its status line many
// times a second, and each write would otherwise wake the reader. When what it is handed on to
// is closed, the program's group is killed.
//
// Only Linux starts children through it: it is built for Linux alone.

#include "platform/launcherwire.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

namespace wire = brevanta::launcherwire;

constexpr int kStops[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};
constexpr long long kForwardMilliseconds = 200;
constexpr size_t kPieceBytes = 64 * 1024;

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

long long nowMilliseconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}

// One of the launcher's own outputs (1 or 2) and the pipe the program writes it through.
struct Forward
{
    int to = -1;
    int from = -1; // the pipe's reading end; -1 once it has ended
    char piece[kPieceBytes];
    size_t held = 0;
    bool handingOn = false; // a piece is being written out, until it is all out
    bool broken = false;    // its reader has gone: what comes is dropped
    long long lastHandedOn = LLONG_MIN / 2;

    bool due(long long now) const
    {
        return held > 0 && !broken && (handingOn || held == sizeof piece || now - lastHandedOn >= kForwardMilliseconds);
    }

    // Reads what the pipe holds now, without waiting; true when the piece filled first.
    bool take()
    {
        while (from >= 0 && held < sizeof piece) {
            const ssize_t got = ::read(from, piece + held, sizeof piece - held);
            if (got > 0) {
                if (!broken)
                    held += size_t(got);
            } else if (got == 0 || errno != EINTR) {
                if (got == 0 || errno != EAGAIN) {
                    ::close(from);
                    from = -1;
                }
                return false;
            }
        }
        return from >= 0;
    }

    // Writes at most what a pipe takes without blocking once it says it has room.
    void handOn(long long now)
    {
        if (!handingOn) {
            handingOn = true;
            lastHandedOn = now;
        }
        const ssize_t written = ::write(to, piece, held < PIPE_BUF ? held : PIPE_BUF);
        if (written < 0) {
            if (errno != EINTR && errno != EAGAIN)
                broken = true;
            return;
        }
        held -= size_t(written);
        std::memmove(piece, piece + written, held);
        handingOn = held > 0;
    }
};

// Whether two descriptors are the very same open pipe or file, as a merged output is.
bool sameFile(int a, int b)
{
    struct stat first
    {
    }, second{};
    return ::fstat(a, &first) == 0 && ::fstat(b, &second) == 0 && first.st_dev == second.st_dev
           && first.st_ino == second.st_ino;
}

Forward forwards[2];
int forwardCount = 0;

// Hands on all that is left once the program and its group are gone; nothing writes to the
// pipes any more, so reading them to their end cannot wait.
void handOnTheRest()
{
    for (int i = 0; i < forwardCount; ++i) {
        Forward &forward = forwards[i];
        while (!forward.broken) {
            const bool more = forward.take();
            if (forward.held == 0 && !more)
                break;
            pollfd room{forward.to, POLLOUT, 0};
            if (::poll(&room, 1, -1) < 0 && errno != EINTR)
                break;
            forward.handOn(nowMilliseconds());
        }
    }
}

// What the program to run is.
struct Command
{
    char **arguments = nullptr; // the program's argv, ending in a null
    char **environment = nullptr;
    int descriptor = -1; // the file to run, or -1 to run arguments[0] by its path
    // Open files the program gets at fixed numbers.
    int handedCount = 0;
    int handed[wire::kMostHandedFiles] = {};
    int handedAt[wire::kMostHandedFiles] = {};
    bool mergeOutputs = true; // standard error goes where standard output goes
};

// Splits count strings, each ending in a null byte, off the front of text; null-terminated.
char **splitStrings(char *&text, const char *end, uint32_t count)
{
    char **list = new char *[count + 1];
    for (uint32_t i = 0; i < count; ++i) {
        char *const stop = static_cast<char *>(std::memchr(text, 0, size_t(end - text)));
        if (!stop)
            return nullptr;
        list[i] = text;
        text = stop + 1;
    }
    list[count] = nullptr;
    return list;
}

// Reads the message (launcherwire.h) into the command and moves into the folder it gives.
wire::Received receiveCommand(int control, Command &command, std::uint8_t &version)
{
    wire::CommandHeader header;
    int passed[wire::kMostPassed];
    int passedCount = 0;
    const wire::Received received = wire::receiveHeader(control, header, passed, passedCount, &version);
    if (received != wire::Received::Command)
        return received;
    const int held = header.runsHeld;
    for (int i = 0; i < header.handedCount; ++i) {
        command.handedAt[i] = int(header.handedAt[i]);
        command.handed[i] = passed[1 + held + i];
    }
    command.handedCount = header.handedCount;
    command.mergeOutputs = header.mergeOutputs != 0;
    char *text = new char[header.textBytes + 1];
    if (!wire::receiveText(control, text, header.textBytes))
        return wire::Received::Malformed;
    text[header.textBytes] = 0;
    const char *end = text + header.textBytes;
    command.arguments = splitStrings(text, end, header.arguments);
    command.environment = command.arguments ? splitStrings(text, end, header.entries) : nullptr;
    if (!command.environment || ::fchdir(passed[0]) != 0)
        return wire::Received::Malformed;
    ::close(passed[0]);
    if (held == 0)
        return wire::Received::Command;
    // Kept open across exec: a script run from it is read by its interpreter through it.
    if (::fcntl(passed[1], F_SETFD, 0) != 0)
        return wire::Received::Malformed;
    command.descriptor = passed[1];
    return wire::Received::Command;
}

// Moves the held and handed files above every number the handed files go to, so that putting
// one in place in the program never closes another (or the held file it runs from).
bool moveAboveHandedNumbers(Command &command)
{
    const int above = int(wire::kLastHandedNumber) + 1;
    for (int i = 0; i < command.handedCount; ++i) {
        const int moved = ::fcntl(command.handed[i], F_DUPFD_CLOEXEC, above);
        if (moved < 0)
            return false;
        ::close(command.handed[i]);
        command.handed[i] = moved;
    }
    if (command.descriptor >= 0 && command.descriptor < above) {
        const int moved = ::fcntl(command.descriptor, F_DUPFD, above); // stays open across exec
        if (moved < 0)
            return false;
        ::close(command.descriptor);
        command.descriptor = moved;
    }
    return true;
}

// How main goes on after a step: on, or ended with this status.
constexpr int kGoOn = -1;

// Waits until CONTROL says what to run; CONTROL stays open for the answer. Ends the launcher
// when it closes, a stop request comes first, or the message cannot be read; a message of
// another version is answered with an error.
int awaitCommand(int control, int signals, Command &command)
{
    for (;;) {
        pollfd watch[2] = {{control, POLLIN, 0}, {signals, POLLIN, 0}};
        if (::poll(watch, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            // Any other error comes again at once: waiting on would spin.
            std::fprintf(stderr, "brevanta-launch: cannot wait for a command: %s\n", std::strerror(errno));
            return 126;
        }
        signalfd_siginfo info{};
        while (::read(signals, &info, sizeof info) == ssize_t(sizeof info)) {
            if (int(info.ssi_signo) != SIGCHLD)
                return 0;
        }
        if (watch[0].revents == 0)
            continue;
        std::uint8_t version = 0;
        switch (receiveCommand(control, command, version)) {
        case wire::Received::Command: return kGoOn;
        case wire::Received::OtherVersion:
            std::fprintf(stderr, "brevanta-launch: refused a message of version %d; this launcher reads version %d\n",
                         int(version), int(wire::kVersion));
            wire::sendAnswer(control, -EPROTO);
            return 126;
        case wire::Received::Nothing:
        case wire::Received::Malformed: return 0;
        }
    }
}

// Puts the descriptor at the number in the program to come (kept open across exec).
bool placeDescriptor(int descriptor, int at)
{
    if (descriptor == at)
        return ::fcntl(at, F_SETFD, 0) == 0;
    return ::dup2(descriptor, at) == at;
}

// Starts the program in a process group of its own, its outputs and handed files in place,
// with the signal mask the launcher was given. Started by vfork: nothing of the launcher is
// copied, the start returns once the program runs or cannot, and the program is tied to the
// launcher's life (a launcher killed outright takes it along), which posix_spawn cannot do.
// The program's id, or minus the error number when it cannot run.
pid_t startProgram(const char *path, const Command &command, int output, int errors, const sigset_t &mask,
                   bool defaultPipeSignal)
{
    const pid_t launcher = ::getpid();
    struct sigaction pipeDefault
    {};
    pipeDefault.sa_handler = SIG_DFL;
    volatile int error = 0;
    const pid_t program = ::vfork();
    if (program == 0) {
        // Only system calls until exec: the memory is still the launcher's.
        bool ready = ::setpgid(0, 0) == 0 && ::prctl(PR_SET_PDEATHSIG, SIGKILL) == 0
                     && (output < 0 || placeDescriptor(output, 1)) && (errors < 0 || placeDescriptor(errors, 2));
        for (int i = 0; ready && i < command.handedCount; ++i)
            ready = placeDescriptor(command.handed[i], command.handedAt[i]);
        if (ready && ::getppid() != launcher) // the launcher ended before the line above took effect
            ready = false;
        if (ready) {
            if (defaultPipeSignal) // an ignored SIGPIPE stays ignored, as it came
                ::sigaction(SIGPIPE, &pipeDefault, nullptr);
            ::sigprocmask(SIG_SETMASK, &mask, nullptr);
            ::execve(path, command.arguments, command.environment);
        }
        error = errno != 0 ? errno : ECHILD;
        ::_exit(127);
    }
    if (program < 0)
        return -errno;
    if (error != 0) {
        ::waitpid(program, nullptr, 0);
        return -error;
    }
    return program;
}

// A standard stream closed at the start is opened on /dev/null before anything else can take
// its number (the signal descriptor would, and the program's output be handed on into it).
// Read and write: what the program writes there is thrown away, not taken as a reader gone.
bool openClosedStreams()
{
    for (int stream = 0; stream <= 2; ++stream) {
        if (::fcntl(stream, F_GETFD) < 0 && errno == EBADF && ::open("/dev/null", O_RDWR) != stream)
            return false;
    }
    return true;
}

// What the launcher was started with (see the top of this file).
struct Invocation
{
    long parent = 0;
    int control = -1; // with --ahead, the socket the command comes on and the answer goes to
};

bool readInvocation(int argc, char *argv[], Invocation &invocation, Command &command)
{
    const bool ahead = argc == 4 && std::strcmp(argv[2], "--ahead") == 0;
    if (argc < 4)
        return false;
    invocation.parent = std::strtol(argv[1], nullptr, 10);
    if (ahead) {
        invocation.control = int(std::strtol(argv[3], nullptr, 10));
        return true;
    }
    command.arguments = argv + 3;
    command.environment = environ;
    if (std::strcmp(argv[2], "-") != 0)
        command.descriptor = int(std::strtol(argv[2], nullptr, 10));
    return true;
}

// Ties the launcher to PARENT's life and to its own adopted processes, and turns the stop
// requests and the child's end into reads of the descriptor *signals, taken in turn, never in
// a handler. *before is the signal mask the launcher was given.
int watchSignals(long parent, sigset_t &before, int &signals)
{
    sigset_t watched;
    sigemptyset(&watched);
    for (const int signalNumber : kStops)
        sigaddset(&watched, signalNumber);
    sigaddset(&watched, SIGCHLD);
    ::sigprocmask(SIG_BLOCK, &watched, &before);
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent) // the parent ended before the line above took effect
        return 127;
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    signals = ::signalfd(-1, &watched, SFD_CLOEXEC | SFD_NONBLOCK);
    return signals < 0 ? 126 : kGoOn;
}

// A closed reader is seen as EPIPE, not as a signal; the program gets the disposition the
// launcher was given. True when that was the default.
bool ignorePipeSignal()
{
    struct sigaction pipeBefore
    {};
    struct sigaction ignore
    {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &pipeBefore);
    return pipeBefore.sa_handler == SIG_DFL;
}

// The program writes its outputs into pipes of the launcher's; a merged output stays one.
struct OutputPipes
{
    bool merged = false;         // the launcher's 1 and 2 are one file
    int writeEnds[2] = {-1, -1}; // the program's ends, for 1 and 2
};

bool makeOutputPipes(OutputPipes &pipes)
{
    const bool open[2] = {::fcntl(1, F_GETFD) >= 0, ::fcntl(2, F_GETFD) >= 0};
    pipes.merged = open[0] && open[1] && sameFile(1, 2);
    for (const int to : {1, 2}) {
        if (!open[to - 1] || (to == 2 && pipes.merged))
            continue;
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0)
            return false;
        ::fcntl(ends[0], F_SETFL, O_NONBLOCK);
        Forward &forward = forwards[forwardCount++];
        forward.to = to;
        forward.from = ends[0];
        pipes.writeEnds[to - 1] = ends[1];
    }
    return true;
}

// Starts the command's program with its outputs in the pipes, which the launcher then closes:
// the program's id, or minus the error number.
pid_t runCommand(const Command &command, OutputPipes &pipes, const sigset_t &mask, bool defaultPipeSignal)
{
    const bool byDescriptor = command.descriptor >= 0;
    // Outputs the launcher's caller reads apart are merged for a program that asks for it.
    const bool mergeHere = !pipes.merged && command.mergeOutputs && pipes.writeEnds[0] >= 0;
    // A held file runs through its descriptor's name, which stands for the file held.
    char held[64];
    if (byDescriptor)
        std::snprintf(held, sizeof held, "/proc/self/fd/%d", command.descriptor);
    const pid_t program =
        startProgram(byDescriptor ? held : command.arguments[0], command, pipes.writeEnds[0],
                     pipes.merged || mergeHere ? pipes.writeEnds[0] : pipes.writeEnds[1], mask, defaultPipeSignal);
    for (int &end : pipes.writeEnds) {
        if (end >= 0)
            ::close(std::exchange(end, -1));
    }
    return program;
}

// Waits for the signals, the program's outputs and room where they go, at most until the next
// piece is due. 0 once something is ready, else the wait's error (EINTR: cut short by a signal).
int waitForOutputs(int signals, pollfd (&watch)[1 + 2 * 2])
{
    watch[0] = {signals, POLLIN, 0};
    const long long now = nowMilliseconds();
    int wait = -1;
    for (int i = 0; i < forwardCount; ++i) {
        const Forward &forward = forwards[i];
        const bool due = forward.due(now);
        watch[1 + 2 * i] = {forward.held < sizeof forward.piece ? forward.from : -1, POLLIN, 0};
        // Watched even with nothing to write: a reader that has gone shows as POLLERR.
        watch[2 + 2 * i] = {forward.broken ? -1 : forward.to, short(due ? POLLOUT : 0), 0};
        if (forward.held > 0 && !due && !forward.broken) {
            const long long left = forward.lastHandedOn + kForwardMilliseconds - now;
            if (wait < 0 || left < wait)
                wait = int(left);
        }
    }
    return ::poll(watch, nfds_t(1 + 2 * forwardCount), wait) >= 0 ? 0 : errno;
}

// Takes what the program wrote and hands on what is due. Nobody reads the program any more
// once a reader has gone: it ends, with what it started.
void handOnOutputs(const pollfd (&watch)[1 + 2 * 2], pid_t program)
{
    for (int i = 0; i < forwardCount; ++i) {
        Forward &forward = forwards[i];
        if (watch[1 + 2 * i].revents != 0)
            forward.take();
        const short out = watch[2 + 2 * i].revents;
        if ((out & POLLERR) != 0)
            forward.broken = true;
        else if ((out & POLLOUT) != 0)
            forward.handOn(nowMilliseconds());
        if (forward.broken) {
            forward.held = 0;
            ::kill(-program, SIGKILL);
        }
    }
}

// Takes the signals that came: a stop request ends the program's group, an adopted
// grandchild's end is reaped. True once the program has ended.
bool takeSignals(int signals, pid_t program)
{
    signalfd_siginfo info{};
    bool ended = false;
    while (::read(signals, &info, sizeof info) == ssize_t(sizeof info)) {
        if (int(info.ssi_signo) != SIGCHLD) {
            ::kill(-program, SIGKILL);
            continue;
        }
        // The program's end is seen without reaping it, so its group id stays taken until
        // what is left in the group has been killed.
        siginfo_t endOfProgram{};
        if (::waitid(P_PID, id_t(program), &endOfProgram, WEXITED | WNOHANG | WNOWAIT) == 0
            && endOfProgram.si_pid == program) {
            ended = true;
            continue;
        }
        // An adopted grandchild ended: reap it (never the program, still running).
        siginfo_t other{};
        while (::waitid(P_ALL, 0, &other, WEXITED | WNOHANG | WNOWAIT) == 0 && other.si_pid != 0
               && other.si_pid != program) {
            ::waitpid(other.si_pid, nullptr, 0);
            other = {};
        }
    }
    return ended;
}

// Hands on the program's outputs until it ends, then ends what it left and ends as it did.
[[noreturn]] void forwardUntilTheEnd(pid_t program, int signals)
{
    for (;;) {
        pollfd watch[1 + 2 * 2];
        const int error = waitForOutputs(signals, watch);
        if (error == EINTR)
            continue;
        if (error != 0) {
            // Any other error comes again at once: unable to watch the program, the launcher
            // cannot stay beside it, and the group ends.
            std::fprintf(stderr, "brevanta-launch: cannot wait for the program: %s\n", std::strerror(error));
            ::kill(-program, SIGKILL);
        } else {
            handOnOutputs(watch, program);
            if (!takeSignals(signals, program))
                continue;
        }
        int status = 0;
        ::kill(-program, SIGKILL);
        ::waitpid(program, &status, 0);
        endEverything(program);
        handOnTheRest();
        endAs(status);
    }
}

} // namespace

int main(int argc, char *argv[])
{
    if (!openClosedStreams())
        return 126;
    Invocation invocation;
    Command command;
    if (!readInvocation(argc, argv, invocation, command))
        return 127;
    sigset_t before;
    int signals = -1;
    if (const int status = watchSignals(invocation.parent, before, signals); status != kGoOn)
        return status;
    const bool defaultPipeSignal = ignorePipeSignal();
    OutputPipes pipes;
    if (!makeOutputPipes(pipes))
        return 126;

    // All that can be made before the program is known has been made.
    const int control = invocation.control;
    if (control >= 0) {
        ::fcntl(control, F_SETFD, FD_CLOEXEC);
        if (const int status = awaitCommand(control, signals, command); status != kGoOn)
            return status;
    }
    if (!moveAboveHandedNumbers(command)) {
        std::fprintf(stderr, "brevanta-launch: cannot hand on the files: %s\n", std::strerror(errno));
        return 126;
    }
    const pid_t program = runCommand(command, pipes, before, defaultPipeSignal);
    // The answer: the program's id, which is its process group's, or minus the error. The
    // caller that has it can end that group even when this launcher is gone.
    if (control >= 0) {
        wire::sendAnswer(control, program);
        ::close(control);
    }
    if (program < 0) {
        const int error = -program;
        std::fprintf(stderr, "brevanta-launch: cannot run %s: %s\n", command.arguments[0], std::strerror(error));
        return error == ENOENT ? 127 : 126;
    }
    forwardUntilTheEnd(program, signals);
}
