/*
 * Applies an optional skin. When the skin file beside the program is a regular file, the window
 * and its frames, labels, option buttons and check boxes take the button-face colour, and then the
 * engine loads and applies the file. StyleSheetSkinEngine keeps the sheet's text and a loaded
 * flag, so calling applyTo before a successful loadSkin throws.
 */
#include "app/skin.h"

#include "platform/files.h"
#include "util/besideprogram.h"
#include "util/failure.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QWidget>

namespace brevanta::window {

namespace {

const QString kSkinFile = QStringLiteral("x/o.cjs");

void paintBackground(QWidget &widget, const QColor &colour)
{
    QPalette palette = widget.palette();
    palette.setColor(QPalette::Window, colour);
    widget.setPalette(palette);
}

bool takesWindowColour(const QWidget &control)
{
    return qobject_cast<const QRadioButton *>(&control) || qobject_cast<const QCheckBox *>(&control)
           || qobject_cast<const QGroupBox *>(&control) || qobject_cast<const QLabel *>(&control);
}

} // namespace

// A file that cannot be opened throws before anything changes; a later successful load replaces
// the sheet.
void StyleSheetSkinEngine::loadSkin(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        throw Failure(Failure::PathFileAccess);
    m_sheet = QString::fromUtf8(file.readAll());
    m_loaded = true;
}

void StyleSheetSkinEngine::applyTo(QWidget &window)
{
    if (!m_loaded)
        throw Failure(Failure::InvalidArgument);
    window.setStyleSheet(m_sheet);
}

QString skinFilePath(const QString &programFolder)
{
    return besideProgram(programFolder, kSkinFile);
}

// The colours are painted before the engine is called, so an engine failure leaves them in place.
// findChildren searches all descendants, so it reaches the option buttons inside the frames.
void applySkin(QWidget &window, const QString &programFolder, SkinEngine &engine)
{
    const QString path = skinFilePath(programFolder);
    if (fileKind(path) != FileKind::Regular)
        return;
    const QColor buttonFace = QApplication::palette().color(QPalette::Active, QPalette::Button);
    paintBackground(window, buttonFace);
    for (QWidget *control : window.findChildren<QWidget *>()) {
        if (takesWindowColour(*control))
            paintBackground(*control, buttonFace);
    }
    engine.loadSkin(path);
    engine.applyTo(window);
}

} // namespace brevanta::window
