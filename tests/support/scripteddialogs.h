#pragma once

#include "logic/dialogs.h"
#include "util/failure.h"

#include <QList>
#include <QQueue>

#include <functional>
#include <optional>
#include <variant>

namespace brevanta::window {

// Dialogs for tests: records everything shown and answers from queues. A message box with an
// empty queue is answered OK; other dialogs with an empty queue are cancelled.
class ScriptedDialogs final : public Dialogs
{
public:
    enum class Kind { Message, Input, OpenFiles, PickFolder };

    struct Shown
    {
        Kind kind;
        Message message;       // Message
        FileOpenRequest files; // OpenFiles
        QString prompt;        // Input, PickFolder
        QString title;         // Input
        QString preset;        // Input: the default answer; PickFolder: the start folder
    };

    QList<Shown> shown;

    // Runs inside showMessage, while the box would be up: a test can act there.
    std::function<void(const Message &)> onMessage;

    void answerMessage(MessageAnswer answer) { m_messageAnswers.enqueue(answer); }
    void answerInput(const QString &answer) { m_inputAnswers.enqueue(answer); }
    void answerOpenFiles(const QStringList &paths) { m_fileAnswers.enqueue(paths); }
    void failOpenFiles(const Failure &failure) { m_fileAnswers.enqueue(failure); }
    void answerPickFolder(const QString &folder) { m_folderAnswers.enqueue(folder); }

    // The texts of the message boxes shown, in order.
    QStringList messageTexts() const;
    QList<Message> messages() const;

    MessageAnswer showMessage(const Message &message) override;
    QString inputBox(const QString &prompt, const QString &title, const QString &defaultAnswer) override;
    QStringList openFiles(const FileOpenRequest &request) override;
    QString pickFolder(const QString &prompt, const QString &startFolder) override;

private:
    QQueue<MessageAnswer> m_messageAnswers;
    QQueue<QString> m_inputAnswers;
    QQueue<std::variant<QStringList, Failure>> m_fileAnswers;
    QQueue<QString> m_folderAnswers;
};

} // namespace brevanta::window
