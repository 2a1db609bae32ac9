/*
 * Installs one Qt message handler that hands messages of the engine category, text only, to the
 * chosen writer, and passes every other message to the handler that was installed before it. Later
 * calls only replace the writer.
 */
#include "util/enginelog.h"

#include <cstring>

namespace brevanta {

Q_LOGGING_CATEGORY(engineLog, "brevanta.engine")

namespace {

void (*g_write)(const QString &) = nullptr;
QtMessageHandler g_otherMessages = nullptr;

void handleMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Compared by text: the context carries the category's name, not the category object.
    if (context.category && std::strcmp(context.category, engineLog().categoryName()) == 0) {
        g_write(message);
        return;
    }
    g_otherMessages(type, context, message);
}

} // namespace

void routeEngineLog(void (*write)(const QString &text))
{
    g_write = write;
    if (!g_otherMessages)
        g_otherMessages = qInstallMessageHandler(handleMessage);
}

} // namespace brevanta
