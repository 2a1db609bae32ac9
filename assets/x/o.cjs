/* Brevanta skin: a Qt style sheet for the main window Form1.
   Cool greys with blue push buttons and an orange "Start Converting", after the window icon.
   Fonts are left as the window designs them (Arial or Liberation Sans, bold). */

QWidget#Form1 {
    background-color: #eef2f7;
}

QToolTip {
    color: #1f2a37;
    background-color: #fffdf5;
    border: 1px solid #c9b98a;
    padding: 3px;
}

/* The file list */
QTreeView#ListView1 {
    color: #1f2a37;
    background-color: #ffffff;
    alternate-background-color: #f4f7fb;
    border: 1px solid #aab7c8;
    border-radius: 4px;
    selection-color: #ffffff;
    selection-background-color: #2f6fc4;
}

/* The keyboard's place shows on the list even when it holds no row to mark. */
QTreeView#ListView1:focus {
    border-color: #2f6fc4;
}

QTreeView#ListView1 QHeaderView::section {
    color: #1f3b63;
    background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 #fbfcfe, stop: 1 #e3e9f1);
    border: none;
    border-bottom: 1px solid #c3cddb;
    border-right: 1px solid #d3dae4;
    padding: 3px 6px;
}

/* Push buttons */
QPushButton {
    color: #ffffff;
    background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 #4d93e3, stop: 1 #2d69bd);
    border: 1px solid #22579f;
    border-radius: 5px;
    padding: 2px 8px;
}

QPushButton:hover {
    background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 #62a3ee, stop: 1 #3777cc);
}

QPushButton:pressed {
    background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 #2a62b0, stop: 1 #3a7bd0);
    padding-top: 3px;
    padding-bottom: 1px;
}

QPushButton:focus {
    border-color: #123a70;
}

QPushButton:disabled {
    color: #f3f5f8;
    background-color: #b7c3d3;
    border-color: #a2afc1;
}

QPushButton#PushButton2 {
    background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 #ffab45, stop: 1 #e8601a);
    border-color: #b9480f;
}

QPushButton#PushButton2:hover {
    background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 #ffbb62, stop: 1 #f0722c);
}

QPushButton#PushButton2:pressed {
    background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 #d95716, stop: 1 #f58d3a);
}

/* "Save Option" and the box around the output folder */
QGroupBox#Frame1 {
    color: #1f3b63;
    background-color: #f8fafd;
    border: 1px solid #c3cddb;
    border-radius: 6px;
    margin-top: 8px;
}

QGroupBox#Frame1::title {
    subcontrol-origin: margin;
    subcontrol-position: top left;
    left: 10px;
    padding: 0px 4px;
    background-color: #eef2f7;
}

QGroupBox#Frame2 {
    background-color: #eef3fa;
    border: 1px solid #d3dbe6;
    border-radius: 5px;
}

QGroupBox#Frame2:disabled {
    background-color: #f1f3f6;
    border-color: #e0e4ea;
}

QRadioButton {
    color: #1f2a37;
    background-color: transparent;
    border: 1px solid transparent;
    border-radius: 3px;
    spacing: 6px;
}

/* The option with the keyboard's place is marked whole, as plainly as a button's edge. */
QRadioButton:focus {
    background-color: #dde9f8;
    border-color: #2f6fc4;
}

QRadioButton:disabled {
    color: #8a96a6;
}

QRadioButton::indicator {
    width: 12px;
    height: 12px;
    border: 1px solid #7f8ea3;
    border-radius: 7px;
    background-color: #ffffff;
}

QRadioButton::indicator:hover {
    border-color: #2f6fc4;
}

QRadioButton::indicator:checked {
    border-color: #2f6fc4;
    background-color: qradialgradient(cx: 0.5, cy: 0.5, radius: 0.5, fx: 0.5, fy: 0.5,
                                      stop: 0 #2f6fc4, stop: 0.5 #2f6fc4, stop: 0.58 #ffffff, stop: 1 #ffffff);
}

QLineEdit#Text1 {
    color: #1f2a37;
    background-color: #ffffff;
    border: 1px solid #aab7c8;
    border-radius: 4px;
    padding: 0px 4px;
    selection-color: #ffffff;
    selection-background-color: #2f6fc4;
}

QLineEdit#Text1:focus {
    border-color: #2f6fc4;
}

QLineEdit#Text1:disabled {
    color: #8a96a6;
    background-color: #f1f3f6;
    border-color: #d3dae4;
}

/* Progress */
QProgressBar#ProgressBar1 {
    color: #1f2a37;
    background-color: #ffffff;
    border: 1px solid #aab7c8;
    border-radius: 5px;
    text-align: center;
}

QProgressBar#ProgressBar1::chunk {
    background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 #ffc46b, stop: 1 #f07a2a);
    border-radius: 4px;
}
