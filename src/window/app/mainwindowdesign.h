#pragma once

class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QWidget;

namespace brevanta::window {

class FileListModel;

class ListControl;
class ProgressBar;

// The controls of the main window, placed, captioned and in tab order as designed.
struct MainWindowControls
{
    ListControl *fileListView;
    ProgressBar *progressBar;
    QPushButton *addFilesButton;          // "Add AVI File(s)"
    QPushButton *startButton;             // "Start Converting"
    QPushButton *addAllInFolderButton;    // "Add All AVI File(s) In Folder"
    QPushButton *clearListButton;         // "Clear List"
    QPushButton *loadSamplesButton;       // "Load Sample/Example Files"
    QPushButton *browseButton;            // "..." (browse for the output folder)
    QGroupBox *saveOptionGroup;           // "Save Option"
    QGroupBox *outputFolderGroup;         // holds outputFolderEdit and browseButton
    QLineEdit *outputFolderEdit;          // the output folder
    QRadioButton *saveIntoFolderOption;   // "Save results to this folder:"
    QRadioButton *saveBesideSourceOption; // "Save results in folder of original file"
};

// Builds the controls on the window and sizes the window itself (fixed, not resizable); the
// list shows the rows given.
MainWindowControls buildMainWindowDesign(QWidget &window, FileListModel &rows);

} // namespace brevanta::window
