#pragma once

#include "app/mainwindowdesign.h"
#include "app/skin.h"
#include "logic/conversionhost.h"
#include "logic/conversionrun.h"
#include "logic/events.h"
#include "logic/filelistmodel.h"
#include "logic/folderscan.h"
#include "logic/outputlocation.h"
#include "logic/samplefiles.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <functional>

namespace brevanta {
class EncoderSource;
class Settings;
} // namespace brevanta

namespace brevanta::window {

class AddressOpener;
class Dialogs;
class RandomSource;

class FileDropTarget;
class HoverPointers;
class ListInteraction;

// What the window takes from the world beyond it at start-up and shut-down, so a test can give
// its own and no test opens a browser or ends itself.
struct MainWindowServices
{
    RandomSource &random;             // the one-in-a-hundred draw for the home page
    AddressOpener &addressOpener;     // opens the home page
    std::function<void()> endProgram; // closing the window ends the program with this, at once
    QString programFolder = QCoreApplication::applicationDirPath(); // where companion files stand
};

// The main window. It wires the controls' events to the code that handles them; the
// collaborators come in from outside so a test can give its own.
class MainWindow final : public QWidget, private ConversionHost, private OutputLocationView
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MainWindow)

public:
    MainWindow(Dialogs &dialogs, Settings &settings, const EncoderSource &encoder, MainWindowServices services,
               QWidget *parent = nullptr);

    const MainWindowControls &controls() const { return m_controls; }
    FileListModel &fileList() { return m_fileList; }
    bool isConverting() const { return m_conversion.isBusy(); }

    void onAddFilesClicked();
    void onStartClicked();
    void onAddAllClicked();
    // Rows for files and folders dropped on the list, in the dropped order.
    void onItemsDropped(const QList<QUrl> &urls);
    void onClearListClicked();
    void onLoadSamplesClicked();

    // Opens the Samples folder for "Load Sample/Example Files"; a test gives its own.
    void setFolderOpener(OpenFolder opener) { m_openFolder = std::move(opener); }

signals:
    // A run started by "Start Converting" is over: its last box answered, or the window closed.
    void conversionFinished();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void startUp();
    void shutDown();
    void applySkin();
    void recordSampleFiles();
    // Ends a conversion run in progress before the program goes.
    void endRunOnClose();
    // How long work that lets events run learns that the window closed meanwhile.
    FolderScanSource scanSource() const;

    // What a conversion run reads and writes of the window; the output choice is also what
    // the output-location handlers read.
    int rowCount() const override;
    QString rowText(int row) const override;
    bool saveIntoFolder() const override;
    bool saveBesideSource() const override;
    QString outputFolder() const override;
    ProgressDisplay &progress() override;
    void setBusy(bool busy) override;

    // The output-location controls as their handlers set them.
    void setSaveIntoFolder(bool checked) override;
    void setSaveBesideSource(bool checked) override;
    void setOutputFolderEnabled(bool enabled) override;
    void setOutputFolder(const QString &text) override;

    Dialogs &m_dialogs;
    Settings &m_settings;
    MainWindowServices m_services;
    FileListModel m_fileList;
    MainWindowControls m_controls;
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

} // namespace brevanta::window
