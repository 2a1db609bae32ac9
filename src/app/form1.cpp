#include "app/form1.h"

#include "platform/dialogs.h"
#include "util/errortrap.h"
#include "filelist/addfilesbydialog.h"
#include "filelist/filelist.h"
#include "util/paths.h"

#include <QApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>

namespace {

const QString kProductTitle = QStringLiteral("Brevanta");
const QString kLoadLocation = QStringLiteral("in Ostrelle2021/08/31.Form1.Form_Load ");

} // namespace

Form1::Form1(Dialogs &dialogs, const EncoderSource &encoder, QWidget *parent)
    : QWidget(parent),
      m_dialogs(dialogs),
      m_controls(buildForm1Design(*this)),
      m_conversion({*this, *m_controls.listView1, *m_controls.progressBar1, *m_controls.option1,
                    *m_controls.option2, *m_controls.text1},
                   dialogs, encoder)
{
    connect(m_controls.pushButton1, &QPushButton::clicked, this, &Form1::PushButton1_Click);
    connect(m_controls.pushButton2, &QPushButton::clicked, this, &Form1::PushButton2_Click);
    Form_Load();
}

void Form1::PushButton1_Click()
{
    ::PushButton1_Click(m_dialogs, *m_controls.listView1);
}

void Form1::PushButton2_Click()
{
    m_conversion.run();
}

void Form1::Form_Load()
{
    ErrorTrap trap(m_dialogs, kLoadLocation);
    trap.line(102, [&] {
        setWindowTitle(kProductTitle);
        // "Brevanta" has no blank to cut at, so the application title is the product title.
        QApplication::setApplicationDisplayName(kProductTitle);
    });
    trap.line(132, [&] { SetUpFileList(*m_controls.listView1); });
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
