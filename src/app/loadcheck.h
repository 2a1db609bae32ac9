#pragma once

class Form1;

// For tests of the built program only: with the environment variable BREVANTA_QUIT_AFTER_LOAD
// set, the program prints what its start-up restored and set up, once the window is shown,
// and quits. Nothing else reads the variable.
bool quitAfterLoadRequested();
void printLoadedStateAndQuit(const Form1 &window);
