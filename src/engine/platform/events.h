#pragma once

namespace brevanta {

// Lets queued window events (clicks, painting) run, then returns. Long work calls this between
// its steps; handlers may therefore run in the middle of that work.
void processPendingEvents();

} // namespace brevanta
