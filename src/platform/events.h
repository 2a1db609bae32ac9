#pragma once

namespace platform {

// Lets queued window events (clicks, painting) run, then returns. Long work calls this between
// its steps; handlers may therefore run in the middle of that work.
void processPendingEvents();

// Ends the program at once: no further handler runs and nothing more is written.
[[noreturn]] void endProgramAtOnce();

} // namespace platform
