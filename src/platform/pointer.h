#pragma once

class QWidget;

namespace platform {

// The window's current mouse pointer. Busy (the hourglass) doubles as the window's busy mark.
enum class WindowPointer : int { Default = 0, Busy = 11 };

void setWindowPointer(QWidget &window, WindowPointer pointer);
WindowPointer windowPointer(const QWidget &window);

} // namespace platform
