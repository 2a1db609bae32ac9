// Forced first into every source by syntax-check.sh. The Qt headers are the Linux
// install's, and their configuration headers describe that build; these lines switch off the
// features a Windows build of Qt lacks, so the sources see the Qt a Windows compile sees.
// Q_OS_WIN needs nothing: Qt derives it from the compiler's own _WIN32. The configuration
// headers have no guard but are read only through these two guarded headers, so the values
// set here stay.
#pragma once

#include <QtCore/qglobal.h>
#include <QtGui/qtguiglobal.h>

#if !defined(Q_OS_WIN) || defined(Q_OS_UNIX)
#error "The Windows syntax check needs a compiler that targets Windows"
#endif

// X11 and its GL bindings: public Qt headers declare native interfaces behind these.
#undef QT_FEATURE_xcb
#define QT_FEATURE_xcb -1
#undef QT_FEATURE_xcb_glx_plugin
#define QT_FEATURE_xcb_glx_plugin -1
#undef QT_FEATURE_egl
#define QT_FEATURE_egl -1
// Linux-only services.
#undef QT_FEATURE_glib
#define QT_FEATURE_glib -1
#undef QT_FEATURE_inotify
#define QT_FEATURE_inotify -1
#undef QT_FEATURE_eventfd
#define QT_FEATURE_eventfd -1
#undef QT_FEATURE_fontconfig
#define QT_FEATURE_fontconfig -1
#undef QT_FEATURE_accessibility_atspi_bridge
#define QT_FEATURE_accessibility_atspi_bridge -1
