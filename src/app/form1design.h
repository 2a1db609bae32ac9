#pragma once

class FileListModel;
class ListControl;
class ProgressBar;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QWidget;

// The controls of the main window, placed, captioned and in tab order as designed.
struct Form1Controls
{
    ListControl *listView1;
    ProgressBar *progressBar1;
    QPushButton *pushButton1; // "Add AVI File(s)"
    QPushButton *pushButton2; // "Start Converting"
    QPushButton *pushButton3; // "Add All AVI File(s) In Folder"
    QPushButton *pushButton5; // "Clear List"
    QPushButton *pushButton6; // "Load Sample/Example Files"
    QPushButton *pushButton7; // "..." (browse for the output folder)
    QGroupBox *frame1;        // "Save Option"
    QGroupBox *frame2;        // holds Text1 and PushButton7
    QLineEdit *text1;         // the output folder
    QRadioButton *option1;    // "Save results to this folder:"
    QRadioButton *option2;    // "Save results in folder of original file"
};

// Builds the controls on the window and sizes the window itself (fixed, not resizable); the
// list shows the rows given.
Form1Controls buildForm1Design(QWidget &window, FileListModel &rows);
