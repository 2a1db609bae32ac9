/*
 * Builds the main window's fixed layout. Each control is created on its container, named, placed
 * from twip coordinates relative to that container and given the design's bold font. The code then
 * adds accessible names and a shared frame style, and chains the controls into the tab order. The
 * window's Enter filter is created before any push button, because pushButton looks it up on the
 * window and installs it on each button it makes; a button built earlier would not get it. The
 * list's accessible description follows the model's row count through the model's signals.
 */
#include "app/mainwindowdesign.h"

#include "app/framestyle.h"
#include "logic/filelistmodel.h"
#include "util/numbers.h"
#include "widgets/listcontrol.h"
#include "widgets/progressbar.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace brevanta::window {

namespace {

// Places in twips (15 to the pixel), relative to the containing control.
struct Place
{
    // Left and top are relative to the containing control, so a control inside a frame moves with
    // the frame.
    int left, top, width, height;
};

constexpr int kClientWidthTwips = 8040;
constexpr int kClientHeightTwips = 6690;

const QString kListToolTip = QStringLiteral("Drag and drop files here. Double-click item to remove it. Move | line to "
                                            "right and out of window to reveal full names.");

// Gives the control its design name, which a style sheet can select with #name, and its
// parent-relative geometry. It returns the control so creating and placing it read as one
// expression.
template<class Control>
Control *place(Control *control, const char *name, Place where)
{
    control->setObjectName(QString::fromLatin1(name));
    control->setGeometry(twipsToPixels(where.left), twipsToPixels(where.top), twipsToPixels(where.width),
                         twipsToPixels(where.height));
    return control;
}

QFont designFont(qreal pointSize)
{
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(pointSize);
    font.setBold(true);
    return font;
}

// A push button with the focus is pressed by Enter as by Space, as on the platform the window
// was designed for; the toolkit does that only in dialogs.
class EnterPressesButton final : public QObject
{
public:
    using QObject::QObject;

protected:
    // Only a fresh press of Return or Enter clicks the button, so holding Enter clicks once.
    // Returning true eats the press so it goes no further. The cast to QPushButton holds because
    // pushButton is the only code here that installs this filter.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) || key->isAutoRepeat())
            return false;
        static_cast<QPushButton *>(watched)->click();
        return true;
    }
};

// Auto-default is off so no button takes Enter by itself; Enter reaches a button only through the
// filter. The filter is looked up on the container's window, so buttons inside frames, such as the
// browse button, find it too.
QPushButton *pushButton(QWidget *container, const char *name, const QString &caption, Place where)
{
    auto *button = place(new QPushButton(caption, container), name, where);
    button->setFont(designFont(11.25));
    button->setAutoDefault(false);
    if (auto *enter = container->window()->findChild<EnterPressesButton *>(QString(), Qt::FindDirectChildrenOnly))
        button->installEventFilter(enter);
    return button;
}

// The list's size, as a screen reader tells it with the list's name.
QString rowCountDescription(int rows)
{
    if (rows == 0)
        return QStringLiteral("No files");
    if (rows == 1)
        return QStringLiteral("1 file");
    return QStringLiteral("%1 files").arg(rows);
}

// Sets the description now and again after rows are inserted, removed or reset, which are the
// changes that alter the count. With the list as context, the connections end when the list is
// destroyed.
void describeRowCount(QWidget &list, const QAbstractItemModel &rows)
{
    const auto describe = [&list, &rows] { list.setAccessibleDescription(rowCountDescription(rows.rowCount())); };
    describe();
    QObject::connect(&rows, &QAbstractItemModel::rowsInserted, &list, describe);
    QObject::connect(&rows, &QAbstractItemModel::rowsRemoved, &list, describe);
    QObject::connect(&rows, &QAbstractItemModel::modelReset, &list, describe);
}

} // namespace

MainWindowControls buildMainWindowDesign(QWidget &window, FileListModel &rows)
{
    window.setObjectName(QStringLiteral("Form1"));
    // There is no maximise button, and with the fixed size below the window cannot be resized.
    window.setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    window.setFixedSize(twipsToPixels(kClientWidthTwips), twipsToPixels(kClientHeightTwips));
    window.setFont(designFont(9));
    // Auto-fill makes the window paint this white Window colour behind its controls.
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, Qt::white);
    window.setPalette(palette);
    window.setAutoFillBackground(true);
    new EnterPressesButton(&window);

    MainWindowControls c{};
    c.fileListView = place(new ListControl(rows, &window), "ListView1", {120, 120, 7800, 2535});
    c.fileListView->setToolTip(kListToolTip);
    // The window's font, as every control of the design has: Windows would give the list and its
    // header the system's icon font of their own.
    c.fileListView->setFont(window.font());
    c.fileListView->header()->setFont(window.font());
    c.progressBar = place(new ProgressBar(&window), "ProgressBar1", {120, 6170, 7800, 405});
    c.progressBar->setText(kIdleProgressText);
    c.addFilesButton = pushButton(&window, "PushButton1", QStringLiteral("Add AVI File(s)"), {120, 2750, 3840, 405});
    c.addAllInFolderButton =
        pushButton(&window, "PushButton3", QStringLiteral("Add All AVI File(s) In Folder"), {4080, 2750, 3840, 405});
    c.clearListButton = pushButton(&window, "PushButton5", QStringLiteral("Clear List"), {120, 3250, 3840, 405});
    c.loadSamplesButton =
        pushButton(&window, "PushButton6", QStringLiteral("Load Sample/Example Files"), {4080, 3250, 3840, 405});
    c.startButton = pushButton(&window, "PushButton2", QStringLiteral("Start Converting"), {120, 5650, 7800, 405});
    c.saveOptionGroup = place(new QGroupBox(QStringLiteral("Save Option"), &window), "Frame1", {120, 3710, 7800, 1815});
    // Frames nest: the text box at 240,300 in Frame2, which stands at 480,510 in Frame1 at
    // 120,3710, lands at 840,4520 twips in the window.
    c.outputFolderGroup = place(new QGroupBox(c.saveOptionGroup), "Frame2", {480, 510, 6840, 810});
    c.outputFolderEdit = place(new QLineEdit(c.outputFolderGroup), "Text1", {240, 300, 5670, 345});
    c.browseButton = pushButton(c.outputFolderGroup, "PushButton7", QStringLiteral("..."), {6000, 300, 600, 345});
    c.saveIntoFolderOption = place(new QRadioButton(QStringLiteral("Save results to this folder:"), c.saveOptionGroup),
                                   "Option1", {240, 300, 3615, 255});
    c.saveBesideSourceOption =
        place(new QRadioButton(QStringLiteral("Save results in folder of original file"), c.saveOptionGroup), "Option2",
              {240, 1410, 3615, 255});
    // Both options have Frame1 as their parent, so they exclude each other; checking the first
    // means one of them starts chosen.
    c.saveIntoFolderOption->setChecked(true);
    // Names for a screen reader where the control has no caption, or one that says little.
    c.fileListView->setAccessibleName(QStringLiteral("Files to convert"));
    describeRowCount(*c.fileListView, rows);
    c.progressBar->setAccessibleName(QStringLiteral("Progress"));
    c.outputFolderGroup->setAccessibleName(QStringLiteral("Output folder"));
    c.outputFolderEdit->setAccessibleName(QStringLiteral("Output folder"));
    c.browseButton->setAccessibleName(QStringLiteral("Choose output folder"));
    // One style serves both frames. setStyle does not take ownership, so the style is parented to
    // the window and is deleted with it.
    auto *frameStyle = new FrameStyle;
    frameStyle->setParent(&window);
    c.saveOptionGroup->setStyle(frameStyle);
    c.outputFolderGroup->setStyle(frameStyle);

    QWidget *const tabOrder[] = {c.fileListView,          c.progressBar,       c.addFilesButton, c.addAllInFolderButton,
                                 c.clearListButton,       c.loadSamplesButton, c.startButton,    c.saveOptionGroup,
                                 c.outputFolderGroup,     c.outputFolderEdit,  c.browseButton,   c.saveIntoFolderOption,
                                 c.saveBesideSourceOption};
    // Each step links one control to the next, which makes 12 calls for the 13 controls; the i + 1
    // bound stops at the last control, which has no successor.
    for (std::size_t i = 0; i + 1 < std::size(tabOrder); ++i)
        QWidget::setTabOrder(tabOrder[i], tabOrder[i + 1]);
    return c;
}

} // namespace brevanta::window
