#pragma once

class QWidget;

// While on, the hourglass shows over every control of the window, also over those with a
// pointer of their own (the text box, the list). Each control's own pointer is kept, a pointer
// a control takes meanwhile is kept too, and both show again once it is off.
void coverControlsWithBusyPointer(QWidget &window, bool on);

