/*
 * Builds the main window's controls from a fixed layout given in twips and returns pointers to
 * them in one struct. Each control is converted to pixels as it is placed. The window gets a fixed
 * size, a white background and bold Arial, and the buttons share one larger bold font. Frame1 and
 * Frame2 share a single style object owned by the window. All the controls are chained into tab
 * order in the listed sequence.
 */
#include "app/form1design.h"

#include "app/framestyle.h"
#include "filelist/filelistmodel.h"
#include "platform/listcontrol.h"
#include "platform/progressbar.h"
#include "util/numbers.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace {

// Places in twips (15 to the pixel), relative to the containing control.
struct Place
{
    int left, top, width, height;
};

// The window's client area, applied as a fixed size so the twip layout below always fits inside
// it.
constexpr int kClientWidthTwips = 8040;
constexpr int kClientHeightTwips = 6690;

const QString kListToolTip = QStringLiteral(
    "Drag and drop files here. Double-click item to remove it. Move | line to right and out of window to reveal full names.");

// Works for any control type and hands back the same typed pointer, so callers keep the concrete
// type for further setup.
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

QPushButton *pushButton(QWidget *container, const char *name, const QString &caption, Place where)
{
    auto *button = place(new QPushButton(caption, container), name, where);
    button->setFont(designFont(11.25));
    // With auto-default off, a button does not become the default button when it takes focus.
    button->setAutoDefault(false);
    return button;
}

} // namespace

Form1Controls buildForm1Design(QWidget &window, FileListModel &rows)
{
    window.setObjectName(QStringLiteral("Form1"));
    // CustomizeWindowHint with only these hints leaves out the maximize button. Together with the
    // fixed size below, the window cannot be resized.
    window.setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    window.setFixedSize(twipsToPixels(kClientWidthTwips), twipsToPixels(kClientHeightTwips));
    window.setFont(designFont(9));
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, Qt::white);
    window.setPalette(palette);
    // Without this, the white Window colour set above would not be painted behind the controls.
    window.setAutoFillBackground(true);

    // Value-initialised, so any pointer not assigned below stays null.
    Form1Controls c{};
    c.listView1 = place(new ListControl(rows, &window), "ListView1", {120, 120, 7800, 2535});
    c.listView1->setToolTip(kListToolTip);
    c.progressBar1 = place(new ProgressBar(&window), "ProgressBar1", {120, 6170, 7800, 405});
    c.progressBar1->setText(kIdleProgressText);
    c.pushButton1 = pushButton(&window, "PushButton1", QStringLiteral("Add AVI File(s)"), {120, 2750, 3840, 405});
    c.pushButton3 = pushButton(&window, "PushButton3", QStringLiteral("Add All AVI File(s) In Folder"),
                               {4080, 2750, 3840, 405});
    c.pushButton5 = pushButton(&window, "PushButton5", QStringLiteral("Clear List"), {120, 3250, 3840, 405});
    c.pushButton6 = pushButton(&window, "PushButton6", QStringLiteral("Load Sample/Example Files"),
                               {4080, 3250, 3840, 405});
    c.pushButton2 = pushButton(&window, "PushButton2", QStringLiteral("Start Converting"), {120, 5650, 7800, 405});
    c.frame1 = place(new QGroupBox(QStringLiteral("Save Option"), &window), "Frame1", {120, 3710, 7800, 1815});
    // Nested places are relative to their parent. For example, Text1 at (240, 300) sits inside
    // Frame2, which itself starts at (480, 510) inside Frame1.
    c.frame2 = place(new QGroupBox(c.frame1), "Frame2", {480, 510, 6840, 810});
    c.text1 = place(new QLineEdit(c.frame2), "Text1", {240, 300, 5670, 345});
    c.pushButton7 = pushButton(c.frame2, "PushButton7", QStringLiteral("..."), {6000, 300, 600, 345});
    c.option1 = place(new QRadioButton(QStringLiteral("Save results to this folder:"), c.frame1), "Option1",
                      {240, 300, 3615, 255});
    c.option2 = place(new QRadioButton(QStringLiteral("Save results in folder of original file"), c.frame1),
                      "Option2", {240, 1410, 3615, 255});
    // Option1 is the starting choice. Both radio buttons have Frame1 as parent, so checking one
    // unchecks the other.
    c.option1->setChecked(true);
    // One style object serves both frames. Parenting it to the window ties its lifetime to the
    // window, since setStyle does not take ownership.
    auto *frameStyle = new FrameStyle;
    frameStyle->setParent(&window);
    c.frame1->setStyle(frameStyle);
    c.frame2->setStyle(frameStyle);

    QWidget *const tabOrder[] = {c.listView1,   c.progressBar1, c.pushButton1, c.pushButton3, c.pushButton5,
                                 c.pushButton6, c.pushButton2,  c.frame1,      c.frame2,      c.text1,
                                 c.pushButton7, c.option1,      c.option2};
    // Links each control to the next one. The 13 controls give 12 setTabOrder calls, and the i + 1
    // test stops before the last control.
    for (std::size_t i = 0; i + 1 < std::size(tabOrder); ++i)
        QWidget::setTabOrder(tabOrder[i], tabOrder[i + 1]);
    return c;
}
