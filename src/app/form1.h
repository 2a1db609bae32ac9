#pragma once

#include "app/form1design.h"
#include "app/skin.h"
#include "conversion/conversionhost.h"
#include "conversion/conversionrun.h"
#include "filelist/folderscan.h"
#include "filelist/filelistmodel.h"
#include "output/outputlocation.h"
#include "samples/samplefiles.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <functional>

class AddressOpener;
class Dialogs;
class EncoderSource;
class FileDropTarget;
class HoverPointers;
class ListInteraction;
class RandomSource;
class Settings;

// What the window takes from the world beyond it at start-up and shut-down, so a test can give
// its own and no test opens a browser or ends itself.
struct Form1Services
{
    RandomSource &random;          // the one-in-a-hundred draw for the home page
    AddressOpener &addressOpener;  // opens the home page
    std::function<void()> endProgram; // closing the window ends the program with this, at once
    QString programFolder = QCoreApplication::applicationDirPath(); // where companion files stand
};

// The main window. It wires the controls' events to the code that handles them; the
// collaborators come in from outside so a test can give its own.
class Form1 final : public QWidget, private ConversionHost, private OutputLocationView
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Form1)

public:
    Form1(Dialogs &dialogs, Settings &settings, const EncoderSource &encoder, Form1Services services,
          QWidget *parent = nullptr);

    const Form1Controls &controls() const { return m_controls; }
    FileListModel &fileList() { return m_fileList; }
    bool isConverting() const { return m_conversion.isBusy(); }

    void PushButton1_Click();
    void PushButton2_Click();
    void PushButton3_Click();
    // Rows for files and folders dropped on the list, in the dropped order.
    void ListView1_OLEDragDrop(const QList<QUrl> &urls);
    void PushButton5_Click();
    void PushButton6_Click();

    ListInteraction &listInteraction() { return *m_listInteraction; }
    // Opens the Samples folder for "Load Sample/Example Files"; a test gives its own.
    void setFolderOpener(OpenFolder opener) { m_openFolder = std::move(opener); }

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void Form_Load();
    void Form_Unload();
    void ApplySkin();
    void RecordSampleFiles();
    // Ends a conversion run in progress before the program goes.
    void endRunOnClose();
    // How long work that lets events run learns that the window closed meanwhile.
    FolderScanSource scanSource() const;
    bool ending() const { return m_ending; }

    // What a conversion run reads and writes of the window.
    int rowCount() const override;
    QString rowText(int row) const override;
    bool saveIntoFolder() const override;
    bool saveBesideSource() const override;
    QString outputFolder() const override;
    ProgressDisplay &progress() override;
    void setBusy(bool busy) override;
    void letEventsRun() override;

    // The output-location controls as their handlers see them.
    bool option1Checked() const override;
    bool option2Checked() const override;
    void setOption1Checked(bool checked) override;
    void setOption2Checked(bool checked) override;
    void setFrame2Enabled(bool enabled) override;
    QString text1() const override;
    void setText1(const QString &text) override;

    Dialogs &m_dialogs;
    Settings &m_settings;
    Form1Services m_services;
    FileListModel m_fileList;
    Form1Controls m_controls;
    ConversionRun m_conversion;
    OutputLocation m_outputLocation;
    FileDropTarget *m_dropTarget;
    StyleSheetSkinEngine m_skinFramework1;
    HoverPointers *m_hover;
    ListInteraction *m_listInteraction;
    OpenFolder m_openFolder;
    bool m_centred = false;
    bool m_ending = false; // the window closed: work under way stops, nothing more is added
};
