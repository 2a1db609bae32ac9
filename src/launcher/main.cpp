// brevanta-launch PARENT PROGRAM [ARGUMENT...]
//
// Becomes PROGRAM with its arguments, tied to the life of the process PARENT that started it:
// the system kills it when that process ends in any way, even by SIGKILL. Starting children
// through this small program lets a large program start them without copying itself (a child
// set-up step in the large program would force a full fork for every child).

#ifdef __linux__

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <sys/prctl.h>
#include <unistd.h>

int main(int argc, char *argv[])
{
    if (argc < 3)
        return 127;
    const long parent = std::strtol(argv[1], nullptr, 10);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) // the parent ended before the line above took effect
        return 127;
    ::execv(argv[2], argv + 2);
    return errno == ENOENT ? 127 : 126;
}

#else

// Only Linux starts children through the launcher.
int main()
{
    return 127;
}

#endif
