#pragma once

#include <functional>

namespace brevanta {

// Clean-ups that must run however the process ends short of a kill, also through exit() from
// deep inside a library, which unwinds nothing: Qt's X11 connection ends the program so when
// the display is lost. Each runs once, at exit, unless it was withdrawn before.
namespace ExitCleanup {

// Registers the clean-up; the number withdraws it.
int add(std::function<void()> cleanup);
// Withdraws it: its owner has done it, or it is no longer needed.
void withdraw(int id);

} // namespace ExitCleanup

} // namespace brevanta
