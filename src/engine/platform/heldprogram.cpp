#include "platform/heldprogram.h"

#include <QRandomGenerator>

#include <utility>

// Each system's part of these classes is in heldprogram_linux.cpp and heldprogram_win.cpp.

namespace brevanta {

namespace {

const QString kNameCharacters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");

} // namespace

HeldProgram::HeldProgram(QString path, qintptr handle) : m_path(std::move(path)), m_handle(handle) {}

HeldFolder::HeldFolder(QString path, qintptr handle) : m_path(std::move(path)), m_handle(handle) {}

QString HeldFolder::randomSuffix()
{
    QString suffix;
    for (int i = 0; i < 6; ++i)
        suffix += kNameCharacters.at(int(QRandomGenerator::system()->bounded(kNameCharacters.size())));
    return suffix;
}

} // namespace brevanta
