#pragma once

#include <QLoggingCategory>
#include <QString>

namespace brevanta {

// What the engine tells whoever runs it beside its results: a child launcher missing, a
// temporary folder not used. Each program routes it (routeEngineLog).
Q_DECLARE_LOGGING_CATEGORY(engineLog)

// Hands each of the engine's messages, its text alone, to `write`; every other message keeps
// the handling it had.
void routeEngineLog(void (*write)(const QString &text));

} // namespace brevanta
