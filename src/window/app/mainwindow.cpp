#include "app/mainwindow.h"

#include "app/filedroptarget.h"
#include "app/listinteraction.h"
#include "app/pointerrule.h"
#include "logic/addallinfolder.h"
#include "logic/addfilesbydialog.h"
#include "logic/applicationtitle.h"
#include "logic/dialogs.h"
#include "logic/drops.h"
#include "logic/errorreport.h"
#include "logic/errortrap.h"
#include "logic/events.h"
#include "logic/filelist.h"
#include "logic/homepage.h"
#include "logic/listediting.h"
#include "platform/files.h"
#include "platform/settings.h"
#include "util/besideprogram.h"
#include "util/failure.h"
#include "util/paths.h"
#include "widgets/desktopopener.h"
#include "widgets/listcontrol.h"
#include "widgets/pointer.h"
#include "widgets/progressbar.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QGroupBox>
#include <QIcon>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>

#include <memory>

namespace brevanta::window {

namespace {

const QString kProductTitle = QStringLiteral("Brevanta");
const QString kLoadLocation = reportLocation(QStringLiteral("Form1"), QStringLiteral("Form_Load"));
const QString kDesktopEntry = QStringLiteral("brevanta");
const QString kIconResource = QStringLiteral(":/brevanta.ico");
const QString kHandPointerName = QStringLiteral("HAND-M.CUR");
const QString kDropNotAdded = QStringLiteral("This dropped item was not added: ");

// Unchooses an option button; the toolkit refuses that to a button of an exclusive group.
void uncheck(QRadioButton &button)
{
    button.setAutoExclusive(false);
    button.setChecked(false);
    button.setAutoExclusive(true);
}

// To a screen reader the window is a frame with its caption, as a dialog is; the toolkit takes a
// plain widget that stands alone for a filler.
QAccessibleInterface *accessibleMainWindow(const QString &className, QObject *object)
{
    if (className == QLatin1String(MainWindow::staticMetaObject.className()) && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Window);
    return nullptr;
}

} // namespace

MainWindow::MainWindow(Dialogs &dialogs, Settings &settings, const EncoderSource &encoder, MainWindowServices services,
                       QWidget *parent)
    : QWidget(parent), m_dialogs(dialogs), m_settings(settings), m_services(std::move(services)),
      m_controls(buildMainWindowDesign(*this, m_fileList)), m_conversion(*this, dialogs, encoder),
      m_outputLocation(*this, settings, dialogs),
      m_dropTarget(new FileDropTarget(*m_controls.fileListView->viewport())), m_hover(new HoverPointers(*this)),
      m_listInteraction(new ListInteraction(*m_controls.fileListView, m_fileList, *this, m_services.programFolder)),
      m_openFolder(openFolderOnDesktop)
{
    static const bool accessible = [] {
        QAccessible::installFactory(accessibleMainWindow);
        return true;
    }();
    Q_UNUSED(accessible);
    connect(&m_conversion, &ConversionRun::finished, this, &MainWindow::conversionFinished);
    connect(m_controls.addFilesButton, &QPushButton::clicked, this, &MainWindow::onAddFilesClicked);
    connect(m_controls.startButton, &QPushButton::clicked, this, &MainWindow::onStartClicked);
    connect(m_controls.addAllInFolderButton, &QPushButton::clicked, this, &MainWindow::onAddAllClicked);
    connect(m_controls.clearListButton, &QPushButton::clicked, this, &MainWindow::onClearListClicked);
    connect(m_controls.loadSamplesButton, &QPushButton::clicked, this, &MainWindow::onLoadSamplesClicked);
    connect(m_controls.browseButton, &QPushButton::clicked, this, [this] { m_outputLocation.onBrowseClicked(); });
    connect(m_controls.outputFolderEdit, &QLineEdit::textChanged, this,
            [this] { m_outputLocation.onOutputFolderEdited(); });
    connect(m_controls.saveIntoFolderOption, &QRadioButton::toggled, this, [this](bool checked) {
        if (checked)
            m_outputLocation.onSaveIntoFolderChosen();
    });
    connect(m_controls.saveBesideSourceOption, &QRadioButton::toggled, this, [this](bool checked) {
        if (checked)
            m_outputLocation.onSaveBesideSourceChosen();
    });
    // The drop is handled once the drag source has its answer, so a long scan does not hold up
    // the program the files came from.
    connect(m_dropTarget, &FileDropTarget::itemsDropped, this, &MainWindow::onItemsDropped, Qt::QueuedConnection);
    watchMainWindowPointers(*m_hover, *this, m_controls);
    startUp();
}

void MainWindow::onAddFilesClicked()
{
    addFilesByDialog(m_dialogs, m_fileList);
}

void MainWindow::onStartClicked()
{
    m_conversion.run();
}

void MainWindow::onAddAllClicked()
{
    addAllFilesInFolder(
        m_dialogs, m_settings, m_fileList, [this](bool busy) { setBusy(busy); }, scanSource());
}

void MainWindow::onItemsDropped(const QList<QUrl> &urls)
{
    // A drop queued before the close may still be delivered while the program ends.
    const FolderScanSource source = scanSource();
    for (const DroppedItem &item : droppedItems(urls)) {
        if (m_ending)
            return;
        if (item.refusal)
            m_dialogs.showMessage({kDropNotAdded + item.path + QStringLiteral("\r\r") + item.refusal.reason()});
        else
            addDroppedItems(
                {item.path}, m_dialogs, [this](const QString &row) { addFileRow(m_fileList, row); }, source);
    }
}

FolderScanSource MainWindow::scanSource() const
{
    FolderScanSource source;
    source.ending = [this] { return m_ending; };
    // The walk asks at every folder; an event pass for each would cost more than the folder.
    source.pendingEvents = [paced = std::make_shared<PacedEvents>()] { (*paced)(); };
    return source;
}

void MainWindow::onClearListClicked()
{
    clearListWithTrap([this] { return isWindowBusy(*this); }, [this] { m_fileList.clear(); }, m_dialogs);
}

void MainWindow::onLoadSamplesClicked()
{
    loadSamplesWithTrap(m_fileList, m_settings, m_dialogs, m_services.programFolder, m_openFolder,
                        [this] { return m_ending; });
}

void MainWindow::startUp()
{
    ErrorTrap trap(m_dialogs, kLoadLocation);
    trap.line(100, [&] { applySkin(); });
    trap.line(102, [&] { setWindowTitle(kProductTitle); });
    trap.line(102, [&] {
        const QIcon icon(kIconResource);
        if (icon.isNull())
            throw Failure(Failure::FileNotFound);
        setWindowIcon(icon);
    });
    trap.line(102, [&] { m_dialogs.setApplicationTitle(applicationTitleFor(kProductTitle)); });
    // The desktop's menu entry and task bar find the program by its entry, not by a display
    // name, which the toolkit would append to every dialog's title.
    trap.line(102, [&] { QGuiApplication::setDesktopFileName(kDesktopEntry); });
    const QString handPointer = besideProgram(m_services.programFolder, kHandPointerName);
    if (trap.test(104, [&] { return pathExists(handPointer); }))
        trap.line(106, [&] { loadHandPointer(*this, handPointer); });
    trap.line(108, [&] { openHomePageAtRandom(m_services.random, m_services.addressOpener); });
    // One look at the Samples folder a start-up: an empty one is not listed again (the step at
    // 130 asked the same question and found the same nothing).
    if (trap.test(110, [&] { return m_settings.getSetting(SettingKey::Snapshot).isEmpty(); }))
        trap.line(110, [&] { recordSampleFiles(); });
    trap.line(132, [&] { setUpFileList(m_fileList); });
    trap.line(134, [&] { m_controls.fileListView->setColumnWidthTwips(1, kFileListColumnTwips); });
    restoreOutputLocation(trap, *this, m_settings);
}

void MainWindow::applySkin()
{
    window::applySkin(*this, m_services.programFolder, m_skinFramework1);
}

void MainWindow::recordSampleFiles()
{
    window::recordSampleFiles(m_settings, m_services.programFolder);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    event->accept();
    shutDown();
}

void MainWindow::shutDown()
{
    // Every setting was stored when it changed; nothing is written now.
    m_ending = true;
    endRunOnClose();
    m_services.endProgram();
}

// A run under way ends its encoder at once; its unfinished output and encoder folder go as
// the run unwinds, before the program's loop ends.
void MainWindow::endRunOnClose()
{
    m_conversion.end();
}

void MainWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_centred)
        return;
    m_centred = true;
    if (const QScreen *screen = this->screen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

int MainWindow::rowCount() const
{
    return fileRowCount(m_fileList);
}

QString MainWindow::rowText(int row) const
{
    return fileRowText(m_fileList, row);
}

bool MainWindow::saveIntoFolder() const
{
    return m_controls.saveIntoFolderOption->isChecked();
}

bool MainWindow::saveBesideSource() const
{
    return m_controls.saveBesideSourceOption->isChecked();
}

QString MainWindow::outputFolder() const
{
    return m_controls.outputFolderEdit->text();
}

ProgressDisplay &MainWindow::progress()
{
    return *m_controls.progressBar;
}

void MainWindow::setBusy(bool busy)
{
    setWindowBusy(*this, busy);
}

void MainWindow::setSaveIntoFolder(bool checked)
{
    if (checked)
        m_controls.saveIntoFolderOption->setChecked(true);
    else
        uncheck(*m_controls.saveIntoFolderOption);
}

void MainWindow::setSaveBesideSource(bool checked)
{
    if (checked)
        m_controls.saveBesideSourceOption->setChecked(true);
    else
        uncheck(*m_controls.saveBesideSourceOption);
}

void MainWindow::setOutputFolderEnabled(bool enabled)
{
    m_controls.outputFolderGroup->setEnabled(enabled);
}

void MainWindow::setOutputFolder(const QString &text)
{
    m_controls.outputFolderEdit->setText(text);
}

} // namespace brevanta::window
