#pragma once

#include "app/mainwindow.h"

#include <QSignalSpy>

namespace brevanta::window {

// Presses "Start Converting" as press() does and waits for the run's end, which the event loop
// drives; false when it had not ended after ten minutes.
template<class Press>
bool convertToEnd(MainWindow &form, Press press)
{
    QSignalSpy ended(&form, &MainWindow::conversionFinished);
    press();
    return !ended.isEmpty() || ended.wait(600000);
}

inline bool convertToEnd(MainWindow &form)
{
    return convertToEnd(form, [&form] { form.onStartClicked(); });
}

} // namespace brevanta::window
