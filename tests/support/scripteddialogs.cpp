/*
 * Records every dialog call in `shown`, in call order, and answers each from its own queue. A
 * message box runs onMessage first, so a test can act while the box is up. An empty message queue
 * answers No for Yes/No boxes and Ok for the rest. The other empty queues give a null string or an
 * empty list.
 */
#include "support/scripteddialogs.h"

namespace brevanta::window {

QStringList ScriptedDialogs::messageTexts() const
{
    QStringList texts;
    for (const Message &message : messages())
        texts.append(message.text);
    return texts;
}

QList<Message> ScriptedDialogs::messages() const
{
    QList<Message> result;
    for (const Shown &item : shown) {
        if (item.kind == Kind::Message)
            result.append(item.message);
    }
    return result;
}

MessageAnswer ScriptedDialogs::showMessage(const Message &message)
{
    // The message is recorded before onMessage runs, so the hook already sees it in `shown`.
    shown.append({Kind::Message, message, {}, {}, {}, {}});
    if (onMessage)
        onMessage(message);
    if (!m_messageAnswers.isEmpty())
        return m_messageAnswers.dequeue();
    return message.buttons == MessageButtons::YesNo ? MessageAnswer::No : MessageAnswer::Ok;
}

QString ScriptedDialogs::inputBox(const QString &prompt, const QString &title, const QString &defaultAnswer)
{
    shown.append({Kind::Input, {}, {}, prompt, title, defaultAnswer});
    return m_inputAnswers.isEmpty() ? QString() : m_inputAnswers.dequeue();
}

QStringList ScriptedDialogs::openFiles(const FileOpenRequest &request)
{
    shown.append({Kind::OpenFiles, {}, request, {}, {}, {}});
    if (m_fileAnswers.isEmpty())
        return {};
    const auto answer = m_fileAnswers.dequeue();
    // A queued Failure is thrown from here, as a failing file dialog would.
    if (const auto *failure = std::get_if<Failure>(&answer))
        throw *failure;
    return std::get<QStringList>(answer);
}

QString ScriptedDialogs::pickFolder(const QString &prompt, const QString &startFolder)
{
    shown.append({Kind::PickFolder, {}, {}, prompt, {}, startFolder});
    return m_folderAnswers.isEmpty() ? QString() : m_folderAnswers.dequeue();
}

} // namespace brevanta::window
