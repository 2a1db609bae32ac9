/*
 * Form1 is the main window: the constructor builds its controls, connects each button to a handler
 * that passes the work to a free function, m_conversion or m_outputLocation, then runs Form_Load
 * under an ErrorTrap. Closing sets m_ending, which scans, drops and sample loading read through
 * callbacks, then ends the conversion and calls endProgram. The other methods let collaborators
 * given *this read and set rows, options, folder, progress and busy state.
 */
#include "app/form1.h"

#include "app/filedroptarget.h"
#include "app/listinteraction.h"
#include "app/pointerrule.h"
#include "filelist/addallinfolder.h"
#include "filelist/addfilesbydialog.h"
#include "filelist/drops.h"
#include "filelist/filelist.h"
#include "filelist/listediting.h"
#include "platform/desktopopener.h"
#include "platform/dialogs.h"
#include "platform/events.h"
#include "platform/files.h"
#include "platform/homepage.h"
#include "platform/listcontrol.h"
#include "platform/pointer.h"
#include "platform/progressbar.h"
#include "platform/settings.h"
#include "util/applicationtitle.h"
#include "util/besideprogram.h"
#include "util/errorreport.h"
#include "util/errortrap.h"
#include "util/failure.h"
#include "util/paths.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QGroupBox>
#include <QIcon>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>

namespace {

const QString kProductTitle = QStringLiteral("Brevanta");
const QString kLoadLocation = reportLocation(QStringLiteral("Form1"), QStringLiteral("Form_Load"));
const QString kIconResource = QStringLiteral(":/brevanta.ico");
const QString kHandPointerName = QStringLiteral("HAND-M.CUR");
// Shown before the refused path, then two carriage returns and the reason it was refused.
const QString kDropNotAdded = QStringLiteral("This dropped item was not added: ");

// Unchooses an option button; the toolkit refuses that to a button of an exclusive group.
void uncheck(QRadioButton &button)
{
    // Exclusivity is restored right after, so the button still takes part in its group.
    button.setAutoExclusive(false);
    button.setChecked(false);
    button.setAutoExclusive(true);
}

} // namespace

Form1::Form1(Dialogs &dialogs, Settings &settings, const EncoderSource &encoder, Form1Services services,
             QWidget *parent)
    : QWidget(parent),
      m_dialogs(dialogs),
      m_settings(settings),
      m_services(std::move(services)),
      m_controls(buildForm1Design(*this, m_fileList)),
      m_conversion(*this, dialogs, encoder),
      m_outputLocation(*this, settings, dialogs),
      m_dropTarget(new FileDropTarget(*m_controls.listView1->viewport())),
      m_hover(new HoverPointers(*this)),
      m_listInteraction(new ListInteraction(*m_controls.listView1, m_fileList, *this, m_services.programFolder)),
      m_openFolder(platform::openFolderOnDesktop)
{
    // Buttons 1, 2, 3, 5 and 6 have handlers here; button 7, the text box and the options go to
    // m_outputLocation.
    connect(m_controls.pushButton1, &QPushButton::clicked, this, &Form1::PushButton1_Click);
    connect(m_controls.pushButton2, &QPushButton::clicked, this, &Form1::PushButton2_Click);
    connect(m_controls.pushButton3, &QPushButton::clicked, this, &Form1::PushButton3_Click);
    connect(m_controls.pushButton5, &QPushButton::clicked, this, &Form1::PushButton5_Click);
    connect(m_controls.pushButton6, &QPushButton::clicked, this, &Form1::PushButton6_Click);
    connect(m_controls.pushButton7, &QPushButton::clicked, this, [this] { m_outputLocation.PushButton7_Click(); });
    connect(m_controls.text1, &QLineEdit::textChanged, this, [this] { m_outputLocation.Text1_Change(); });
    // toggled fires for the option that loses the choice as well; only the one becoming checked
    // calls its handler.
    connect(m_controls.option1, &QRadioButton::toggled, this, [this](bool checked) {
        if (checked)
            m_outputLocation.Option1_Click();
    });
    connect(m_controls.option2, &QRadioButton::toggled, this, [this](bool checked) {
        if (checked)
            m_outputLocation.Option2_Click();
    });
    // The drop is handled once the drag source has its answer, so a long scan does not hold up
    // the program the files came from.
    connect(m_dropTarget, &FileDropTarget::itemsDropped, this, &Form1::ListView1_OLEDragDrop, Qt::QueuedConnection);
    watchForm1Pointers(*m_hover, *this, m_controls);
    // Runs after the connections, so any text1 or option change Form_Load makes reaches
    // m_outputLocation's handlers.
    Form_Load();
}

void Form1::PushButton1_Click()
{
    AddFilesByDialog(m_dialogs, m_fileList);
}

void Form1::PushButton2_Click()
{
    m_conversion.run();
}

void Form1::PushButton3_Click()
{
    // The scan marks the window busy through setBusy and asks scanSource whether the program is
    // ending.
    AddAllFilesInFolder(m_dialogs, m_settings, m_fileList, [this](bool busy) { setBusy(busy); }, scanSource());
}

void Form1::ListView1_OLEDragDrop(const QList<QUrl> &urls)
{
    // A drop queued before the close may still be delivered while the program ends.
    const FolderScanSource source = scanSource();
    for (const DroppedItem &item : droppedItems(urls)) {
        // Checked before each item: a close while an earlier item was being scanned leaves the
        // rest unadded.
        if (m_ending)
            return;
        // A refused item gets its own message and the loop moves on to the next one; accepted
        // items are added one at a time.
        if (!item.refusal.isEmpty())
            m_dialogs.showMessage({kDropNotAdded + item.path + QStringLiteral("\r\r") + item.refusal});
        else
            AddDroppedItems({item.path}, m_dialogs, [this](const QString &row) { AddFileRow(m_fileList, row); }, source);
    }
}

FolderScanSource Form1::scanSource() const
{
    // The callback reads m_ending on each call, so it sees a close that comes later; it holds
    // this, so the source must not outlive the form.
    FolderScanSource source;
    source.ending = [this] { return m_ending; };
    return source;
}

void Form1::PushButton5_Click()
{
    ClearListClick(m_fileList, [this] { return platform::isWindowBusy(*this); },
                   m_dialogs);
}

void Form1::PushButton6_Click()
{
    LoadSamplesClick(m_fileList, m_settings, m_dialogs, m_services.programFolder, m_openFolder,
                     [this] { return m_ending; });
}

void Form1::Form_Load()
{
    // Each step is tagged with a line number for the trap; several steps share 102, and the
    // snapshot check is made at both 110 and 130.
    ErrorTrap trap(m_dialogs, kLoadLocation);
    trap.line(100, [&] { ApplySkin(); });
    trap.line(102, [&] { setWindowTitle(kProductTitle); });
    trap.line(102, [&] {
        const QIcon icon(kIconResource);
        if (icon.isNull())
            throw Failure(Failure::FileNotFound);
        setWindowIcon(icon);
    });
    trap.line(102, [&] { QApplication::setApplicationDisplayName(applicationTitleFor(kProductTitle)); });
    const QString handPointer = besideProgram(m_services.programFolder, kHandPointerName);
    // The hand pointer is loaded only when its file is beside the program.
    if (trap.test(104, [&] { return PathExists(handPointer); }))
        trap.line(106, [&] { LoadHandPointer(*this, handPointer); });
    trap.line(108, [&] { OpenHomePageAtRandom(m_services.random, m_services.addressOpener); });
    if (trap.test(110, [&] { return m_settings.GetSetting(SettingKey::Snapshot).isEmpty(); }))
        trap.line(110, [&] { RecordSampleFiles(); });
    // Runs a second recording only if Snapshot is still empty after the one at 110.
    if (trap.test(130, [&] { return m_settings.GetSetting(SettingKey::Snapshot).isEmpty(); }))
        trap.line(130, [&] { RecordSampleFiles(); });
    trap.line(132, [&] { SetUpFileList(m_fileList); });
    trap.line(134, [&] { m_controls.listView1->setColumnWidthTwips(1, kFileListColumnTwips); });
    RestoreOutputLocation(trap, *this, m_settings);
}

// The global ApplySkin is named with :: because the unqualified name here is this member, which
// would call itself.
void Form1::ApplySkin()
{
    ::ApplySkin(*this, m_services.programFolder, m_skinFramework1);
}

void Form1::RecordSampleFiles()
{
    ::RecordSampleFiles(m_settings, m_services.programFolder);
}

void Form1::closeEvent(QCloseEvent *event)
{
    // The close is always accepted; unloading runs after.
    event->accept();
    Form_Unload();
}

void Form1::Form_Unload()
{
    // Every setting was stored when it changed; nothing is written now.
    m_ending = true;
    // Runs after m_ending is set, so scans and the drop loop that poll it during the ending see
    // the close.
    endRunOnClose();
    m_services.endProgram();
}

// A run under way ends its encoder at once; its unfinished output and encoder folder go as
// the run unwinds, before the program's loop ends.
void Form1::endRunOnClose()
{
    m_conversion.end();
}

void Form1::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Centres only on the first show, frame included, on the screen's available area; later shows
    // keep the window where it is.
    if (m_centred)
        return;
    m_centred = true;
    if (const QScreen *screen = this->screen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

int Form1::rowCount() const
{
    return FileRowCount(m_fileList);
}

QString Form1::rowText(int row) const
{
    return FileRowText(m_fileList, row);
}

bool Form1::saveIntoFolder() const
{
    return m_controls.option1->isChecked();
}

bool Form1::saveBesideSource() const
{
    return m_controls.option2->isChecked();
}

QString Form1::outputFolder() const
{
    return m_controls.text1->text();
}

ProgressDisplay &Form1::progress()
{
    return *m_controls.progressBar1;
}

void Form1::setBusy(bool busy)
{
    platform::setWindowBusy(*this, busy);
}

void Form1::letEventsRun()
{
    // Events handled here may include the close, after which m_ending is true.
    platform::processPendingEvents();
}

bool Form1::option1Checked() const
{
    return m_controls.option1->isChecked();
}

bool Form1::option2Checked() const
{
    return m_controls.option2->isChecked();
}

void Form1::setOption1Checked(bool checked)
{
    if (checked)
        m_controls.option1->setChecked(true);
    else
        uncheck(*m_controls.option1);
}

void Form1::setOption2Checked(bool checked)
{
    if (checked)
        m_controls.option2->setChecked(true);
    else
        uncheck(*m_controls.option2);
}

void Form1::setFrame2Enabled(bool enabled)
{
    m_controls.frame2->setEnabled(enabled);
}

QString Form1::text1() const
{
    return m_controls.text1->text();
}

void Form1::setText1(const QString &text)
{
    // setText emits textChanged, which reaches m_outputLocation's Text1_Change through the
    // constructor's connection.
    m_controls.text1->setText(text);
}
