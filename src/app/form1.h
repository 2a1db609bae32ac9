#pragma once

#include "app/form1design.h"
#include "app/skin.h"
#include "conversion/conversionhost.h"
#include "conversion/conversionrun.h"
#include "filelist/filelistmodel.h"
#include "samples/samplefiles.h"

#include <QWidget>

class Dialogs;
class EncoderSource;
class HoverPointers;
class ListInteraction;
class Settings;

// The main window. It wires the controls' events to the code that handles them; the
// collaborators come in from outside so a test can give its own.
class Form1 final : public QWidget, private ConversionHost
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Form1)

public:
    Form1(Dialogs &dialogs, Settings &settings, const EncoderSource &encoder, QWidget *parent = nullptr);

    const Form1Controls &controls() const { return m_controls; }
    FileListModel &fileList() { return m_fileList; }
    bool isConverting() const { return m_conversion.isBusy(); }

    void PushButton1_Click();
    void PushButton2_Click();
    void PushButton5_Click();
    void PushButton6_Click();

    ListInteraction &listInteraction() { return *m_listInteraction; }
    // Opens the Samples folder for "Load Sample/Example Files"; a test gives its own.
    void setFolderOpener(OpenFolder opener) { m_openFolder = std::move(opener); }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void Form_Load();
    void ApplySkin();
    void RecordSampleFiles();
    QString programFolder() const;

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
    Settings &m_settings;
    FileListModel m_fileList;
    Form1Controls m_controls;
    ConversionRun m_conversion;
    StyleSheetSkinEngine m_skinFramework1;
    HoverPointers *m_hover;
    ListInteraction *m_listInteraction;
    OpenFolder m_openFolder;
    bool m_centred = false;
};
