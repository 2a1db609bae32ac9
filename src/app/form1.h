#pragma once

#include "app/form1design.h"
#include "conversion/conversionhost.h"
#include "conversion/conversionrun.h"
#include "filelist/filelistmodel.h"

#include <QWidget>

class Dialogs;
class EncoderSource;

// The main window. It wires the controls' events to the code that handles them; the
// collaborators come in from outside so a test can give its own.
class Form1 final : public QWidget, private ConversionHost
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Form1)

public:
    Form1(Dialogs &dialogs, const EncoderSource &encoder, QWidget *parent = nullptr);

    const Form1Controls &controls() const { return m_controls; }
    FileListModel &fileList() { return m_fileList; }
    bool isConverting() const { return m_conversion.isBusy(); }

    void PushButton1_Click();
    void PushButton2_Click();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void Form_Load();

    // What a conversion run reads and writes of the window.
    int rowCount() const override;
    QString rowText(int row) const override;
    bool saveIntoFolder() const override;
    bool saveBesideSource() const override;
    QString outputFolder() const override;
    ProgressDisplay &progress() override;
    void setBusy(bool busy) override;
    void letEventsRun() override;

    Dialogs &m_dialogs;
    FileListModel m_fileList;
    Form1Controls m_controls;
    ConversionRun m_conversion;
    bool m_centred = false;
};
