#pragma once

#include <QString>

class QWidget;

namespace brevanta::window {

// What the program asks of a skin engine, in this order: load a skin file, apply it to the window.
class SkinEngine
{
public:
    virtual ~SkinEngine() = default;

    virtual void loadSkin(const QString &path) = 0; // throws Failure
    virtual void applyTo(QWidget &window) = 0;      // throws Failure when nothing was loaded
};

// Our engine: the skin file is a Qt style sheet, given to the window, so it reaches every control.
class StyleSheetSkinEngine final : public SkinEngine
{
public:
    void loadSkin(const QString &path) override;
    void applyTo(QWidget &window) override;

private:
    QString m_sheet;
    bool m_loaded = false;
};

// The skin file beside the program, "x/o.cjs" in the program folder.
QString skinFilePath(const QString &programFolder);

// When the skin file stands beside the program: the window and its option buttons, check
// boxes, frames and labels take the button-face colour, then the engine loads the file and
// applies it to the window. Without the file nothing changes and the engine is not called.
// A failure of the engine ends it there (the colours stay); the caller's trap reports it.
void applySkin(QWidget &window, const QString &programFolder, SkinEngine &engine);

} // namespace brevanta::window
