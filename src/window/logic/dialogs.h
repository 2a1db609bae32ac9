#pragma once

#include "logic/errorreport.h"

#include <QChar>
#include <QString>
#include <QStringList>

namespace brevanta::window {

// Everything modal goes through this interface: message boxes, the input box, the file-open
// dialog and the folder picker. The window gets the Qt implementation; tests give it a scripted
// one, so no test ever waits on a real dialog.

enum class MessageButtons { Ok, YesNo };
enum class MessageIcon { None, Exclamation };
enum class MessageAnswer { Ok, Yes, No };

struct Message
{
    Message(QString text = {}, QString title = {}, MessageButtons buttons = MessageButtons::Ok,
            MessageIcon icon = MessageIcon::None, QString details = {})
        : text(std::move(text)), title(std::move(title)), buttons(buttons), icon(icon), details(std::move(details))
    {}

    QString text;  // paragraph breaks are "\r" or "\r\n", as the program writes them
    QString title; // empty: the application title
    MessageButtons buttons;
    MessageIcon icon;
    QString details; // optional longer text the user can open
};

struct FileOpenRequest
{
    QString fileName; // the start name
    QString title;
    QString filter; // "Description|pattern|", pairs separated by "|"
    bool multiSelect = false;
};

class Dialogs : public ErrorReporter
{
public:
    // The error report box: "Application Error", exclamation icon, OK; returns when it closes.
    void reportError(const QString &description, const QString &location, int line) override;
    void reportErrorWithDetails(const QString &description, const QString &location, int line,
                                const QString &details) override;

    virtual MessageAnswer showMessage(const Message &message) = 0;

    // The answer typed, or empty when the user cancels.
    virtual QString inputBox(const QString &prompt, const QString &title, const QString &defaultAnswer) = 0;

    // The full paths of the chosen files, in the dialog's order; empty on cancel.
    virtual QStringList openFiles(const FileOpenRequest &request) = 0;

    // The chosen folder (no trailing separator except for a root), or empty on cancel.
    virtual QString pickFolder(const QString &prompt, const QString &startFolder) = 0;

    // The title of message and input boxes that have none of their own; start-up sets it.
    void setApplicationTitle(const QString &title) { m_applicationTitle = title; }
    const QString &applicationTitle() const { return m_applicationTitle; }

private:
    QString m_applicationTitle;
};

} // namespace brevanta::window
