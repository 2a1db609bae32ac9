// brevanta-launch's stand-in for a launcher that answers too late: started ahead as the real one
// (PARENT --ahead CONTROL), it starts what it is told in a process group of its own, tied to
// its life as the real one ties it, and answers only once that program has ended, as a
// launcher starved or stopped right after the start would.

#include "platform/launcherwire.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace wire = brevanta::launcherwire;

int main(int argc, char *argv[])
{
    if (argc != 4 || std::strcmp(argv[2], "--ahead") != 0)
        return 127;
    const int control = std::atoi(argv[3]);
    wire::CommandHeader header;
    int passed[wire::kMostPassed];
    int passedCount = 0;
    if (wire::receiveHeader(control, header, passed, passedCount) != wire::Received::Command)
        return 1;
    std::vector<char> text(header.textBytes + 1, '\0');
    if (!wire::receiveText(control, text.data(), header.textBytes) || ::fchdir(passed[0]) != 0)
        return 1;
    std::vector<char *> strings;
    for (char *at = text.data(); at < text.data() + header.textBytes; at += std::strlen(at) + 1)
        strings.push_back(at);
    if (strings.size() != header.arguments + header.entries)
        return 1;
    std::vector<char *> arguments(strings.begin(), strings.begin() + header.arguments);
    std::vector<char *> environment(strings.begin() + header.arguments, strings.end());
    arguments.push_back(nullptr);
    environment.push_back(nullptr);
    const pid_t launcher = ::getpid();
    const pid_t program = ::fork();
    if (program == 0) {
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() == launcher)
            ::execve(arguments[0], arguments.data(), environment.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(program, &status, 0);
    wire::sendAnswer(control, program);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
