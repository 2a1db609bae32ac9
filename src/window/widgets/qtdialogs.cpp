#include "widgets/qtdialogs.h"

#include "logic/folderpicker.h"
#include "util/paths.h"
#include "widgets/folderpickerdialog.h"

#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTextEdit>

namespace brevanta::window {

namespace {

// How wide the details of a box are, in average letters.
constexpr int kDetailsColumns = 64;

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

// Keeps Enter on the box's default button whichever button has the focus: "Show Details..."
// takes the focus when clicked (a button in a dialog then becomes the one Enter presses), and
// Enter would fold the details instead of closing the box. It is the only button of its role.
void keepDefaultButton(QMessageBox &box)
{
    for (QAbstractButton *button : box.buttons())
        if (auto *push = qobject_cast<QPushButton *>(button); push && box.buttonRole(button) == QMessageBox::ActionRole)
            push->setAutoDefault(false);
}

} // namespace

MessageAnswer QtDialogs::showMessage(const Message &message)
{
    QMessageBox box(m_owner);
    box.setWindowTitle(message.title.isEmpty() ? applicationTitle() : message.title);
    box.setText(displayText(message.text));
    box.setTextFormat(Qt::PlainText);
    box.setIcon(message.icon == MessageIcon::Exclamation ? QMessageBox::Warning : QMessageBox::NoIcon);
    if (!message.details.isEmpty()) {
        box.setDetailedText(message.details);
        // Sized by its short text ("Done."), the box would show the details a few words a line.
        if (auto *details = box.findChild<QTextEdit *>())
            details->setMinimumWidth(details->fontMetrics().averageCharWidth() * kDetailsColumns);
    }
    if (message.buttons == MessageButtons::YesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
        keepDefaultButton(box);
        return box.exec() == QMessageBox::Yes ? MessageAnswer::Yes : MessageAnswer::No;
    }
    box.setStandardButtons(QMessageBox::Ok);
    box.setDefaultButton(QMessageBox::Ok);
    keepDefaultButton(box);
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
    QObject::connect(&dialog, &FolderPickerDialog::folderRefused, &dialog,
                     [this](const QString &text) { showMessage({text}); });
    dialog.selectFolder(pickerStartFolder(startFolder));
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return pickedFolder(dialog.selectedFolder());
}

} // namespace brevanta::window
