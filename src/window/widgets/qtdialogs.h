#pragma once

#include "logic/dialogs.h"

class QWidget;

namespace brevanta::window {

// The real dialogs, with Qt's widgets. Message boxes without a title of their own carry the
// application title. Titles reach the window system as given: the toolkit appends the
// application's display name to every title when one is set, so the program sets none.
class QtDialogs final : public Dialogs
{
public:
    explicit QtDialogs(QWidget *owner = nullptr) : m_owner(owner) {}
    void setOwner(QWidget *owner) { m_owner = owner; }

    MessageAnswer showMessage(const Message &message) override;
    QString inputBox(const QString &prompt, const QString &title, const QString &defaultAnswer) override;
    QStringList openFiles(const FileOpenRequest &request) override;
    QString pickFolder(const QString &prompt, const QString &startFolder) override;

private:
    QWidget *m_owner;
};

} // namespace brevanta::window
