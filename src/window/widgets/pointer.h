#pragma once

class QCursor;
class QWidget;

namespace brevanta::window {

// The window's current mouse pointer. Busy is the hourglass; Custom shows the window's custom
// pointer image, or the plain arrow while it has none.
enum class WindowPointer : int { Default = 0, Busy = 11, Custom = 99 };

void setWindowPointer(QWidget &window, WindowPointer pointer);
WindowPointer windowPointer(const QWidget &window);

// The window's pointer shows over the window and over every control without a pointer of its
// own; the text box (the I-beam) and the list keep theirs.

// Whether the window is at work (a run, "Add All"). Setting it shows the hourglass, clearing it
// the plain arrow; the steps that must wait read the flag, never the shape.
void setWindowBusy(QWidget &window, bool busy);
bool isWindowBusy(const QWidget &window);

// The image the Custom pointer shows; a window showing Custom takes the new image at once.
void setCustomPointerImage(QWidget &window, const QCursor &image);
bool hasCustomPointerImage(const QWidget &window);

} // namespace brevanta::window
