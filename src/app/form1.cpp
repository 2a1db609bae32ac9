#include "app/form1.h"

#include "app/listinteraction.h"
#include "app/pointerrule.h"

#include "filelist/addfilesbydialog.h"
#include "filelist/filelist.h"
#include "filelist/listediting.h"
#include "platform/desktopfolder.h"
#include "platform/dialogs.h"
#include "platform/events.h"
#include "platform/files.h"
#include "platform/listcontrol.h"
#include "platform/pointer.h"
#include "platform/progressbar.h"
#include "platform/settings.h"
#include "util/besideprogram.h"
#include "util/errortrap.h"

#include <QApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>

namespace {

const QString kProductTitle = QStringLiteral("Brevanta");
const QString kLoadLocation = QStringLiteral("in Ostrelle2021/08/31.Form1.Form_Load ");
const QString kHandPointerFile = QStringLiteral("HAND-M.CUR");

} // namespace

Form1::Form1(Dialogs &dialogs, Settings &settings, const EncoderSource &encoder, QWidget *parent)
    : QWidget(parent),
      m_dialogs(dialogs),
      m_settings(settings),
      m_controls(buildForm1Design(*this, m_fileList)),
      m_conversion(*this, dialogs, encoder),
      m_hover(new HoverPointers(*this)),
      m_listInteraction(new ListInteraction(*m_controls.listView1, m_fileList, *this, programFolder())),
      m_openFolder(platform::openFolderOnDesktop)
{
    connect(m_controls.pushButton1, &QPushButton::clicked, this, &Form1::PushButton1_Click);
    connect(m_controls.pushButton2, &QPushButton::clicked, this, &Form1::PushButton2_Click);
    connect(m_controls.pushButton5, &QPushButton::clicked, this, &Form1::PushButton5_Click);
    connect(m_controls.pushButton6, &QPushButton::clicked, this, &Form1::PushButton6_Click);
    watchForm1Pointers(*m_hover, *this, m_controls);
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

void Form1::PushButton5_Click()
{
    ClearListClick(m_fileList, [this] { return platform::windowPointer(*this) == platform::WindowPointer::Busy; },
                   m_dialogs);
}

void Form1::PushButton6_Click()
{
    LoadSamplesClick(m_fileList, m_settings, m_dialogs, programFolder(), m_openFolder);
}

QString Form1::programFolder() const
{
    return QCoreApplication::applicationDirPath();
}

void Form1::ApplySkin()
{
    ::ApplySkin(*this, programFolder(), m_skinFramework1);
}

void Form1::RecordSampleFiles()
{
    ::RecordSampleFiles(m_settings, programFolder());
}

void Form1::Form_Load()
{
    ErrorTrap trap(m_dialogs, kLoadLocation);
    trap.line(100, [&] { ApplySkin(); });
    trap.line(102, [&] {
        setWindowTitle(kProductTitle);
        // "Brevanta" has no blank to cut at, so the application title is the product title.
        QApplication::setApplicationDisplayName(kProductTitle);
    });
    const QString handPointer = besideProgram(programFolder(), kHandPointerFile);
    if (trap.test(104, [&] { return PathExists(handPointer); }))
        trap.line(106, [&] { LoadHandPointer(*this, handPointer); });
    if (trap.test(110, [&] { return m_settings.GetSetting(SettingKey::Snapshot).isEmpty(); }))
        trap.line(110, [&] { RecordSampleFiles(); });
    if (trap.test(130, [&] { return m_settings.GetSetting(SettingKey::Snapshot).isEmpty(); }))
        trap.line(130, [&] { RecordSampleFiles(); });
    trap.line(132, [&] { SetUpFileList(m_fileList); });
    trap.line(134, [&] { m_controls.listView1->setColumnWidthTwips(1, kFileListColumnTwips); });
    trap.line(136, [&] { m_controls.text1->setText(GetDesktopPath()); });
    if (trap.test(142, [&] { return m_controls.option1->isChecked(); }))
        trap.line(144, [&] { m_controls.frame2->setEnabled(true); });
    else
        trap.line(146, [&] { m_controls.frame2->setEnabled(false); });
}

void Form1::showEvent(QShowEvent *event)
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
    platform::setWindowPointer(*this, busy ? platform::WindowPointer::Busy : platform::WindowPointer::Default);
}

void Form1::letEventsRun()
{
    platform::processPendingEvents();
}
