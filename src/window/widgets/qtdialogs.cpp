#include "widgets/qtdialogs.h"

#include "widgets/folderpickerdialog.h"

#include "platform/folderpicker.h"
#include "util/paths.h"

#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

namespace brevanta::window {

namespace {

// The program writes paragraph breaks as "\r" (and "\r\n"); Qt's labels break lines on "\n".
QString displayText(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

// "AVI Files (*.avi)|*.avi|" becomes Qt's "AVI Files (*.avi)".
QStringList qtNameFilters(const QString &filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList result;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString &description = parts.at(i);
        QString patterns = parts.at(i + 1);
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        result.append(description.endsWith(QStringLiteral("(") + patterns + QStringLiteral(")"))
                          ? description
                          : description + QStringLiteral(" (") + patterns + QStringLiteral(")"));
    }
    return result;
}

} // namespace

MessageAnswer QtDialogs::showMessage(const Message &message)
{
    QMessageBox box(m_owner);
    box.setWindowTitle(message.title.isEmpty() ? applicationTitle() : message.title);
    box.setText(displayText(message.text));
    box.setTextFormat(Qt::PlainText);
    box.setIcon(message.icon == MessageIcon::Exclamation ? QMessageBox::Warning : QMessageBox::NoIcon);
    if (!message.details.isEmpty())
        box.setDetailedText(message.details);
    if (message.buttons == MessageButtons::YesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
        return box.exec() == QMessageBox::Yes ? MessageAnswer::Yes : MessageAnswer::No;
    }
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
    return MessageAnswer::Ok;
}

QString QtDialogs::inputBox(const QString &prompt, const QString &title, const QString &defaultAnswer)
{
    bool accepted = false;
    const QString answer = QInputDialog::getText(m_owner, title.isEmpty() ? applicationTitle() : title,
                                                 displayText(prompt), QLineEdit::Normal, defaultAnswer, &accepted);
    return accepted ? answer : QString();
}

QStringList QtDialogs::openFiles(const FileOpenRequest &request)
{
    QFileDialog dialog(m_owner, request.title);
    dialog.setFileMode(request.multiSelect ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilters(qtNameFilters(request.filter));
    if (!request.fileName.isEmpty())
        dialog.selectFile(request.fileName);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    QStringList paths;
    for (const QString &path : dialog.selectedFiles())
        paths.append(QDir::toNativeSeparators(path));
    return paths;
}

QString QtDialogs::pickFolder(const QString &prompt, const QString &startFolder)
{
    FolderPickerDialog dialog(prompt, m_owner);
    dialog.selectFolder(pickerStartFolder(startFolder));
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return pickedFolder(dialog.selectedFolder());
}

} // namespace brevanta::window
