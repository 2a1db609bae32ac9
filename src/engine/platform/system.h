#pragma once

#include <QtGlobal>

namespace brevanta {

// The system the program is built for, asked in this one place: every other file either holds
// one system's part (name_linux.cpp, name_win.cpp) or reads these constants.

#ifdef Q_OS_WIN
inline constexpr bool kWindows = true;
#else
inline constexpr bool kWindows = false;
#endif

} // namespace brevanta
