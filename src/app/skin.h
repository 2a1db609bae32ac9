#pragma once

#include <QString>

class QWidget;

// What the program asks of a skin engine, in the order it asks it: load a skin file, set the
// first option bit, turn both switches on, apply to the window. What the option bit and the
// switches mean is the engine's own business.
class SkinEngine
{
public:
    virtual ~SkinEngine() = default;

    virtual void loadSkin(const QString &path, const QString &settingsName) = 0; // throws Failure
    virtual int options() const = 0;
    virtual void setOptions(int options) = 0;
    virtual void setFirstSwitch(bool on) = 0;
    virtual void setSecondSwitch(bool on) = 0;
    virtual void applyTo(QWidget &window) = 0; // throws Failure when nothing was loaded
};

// Our engine: the skin file is a Qt style sheet, given to the window, so it reaches every
// control. It keeps the options and switches it is given; the whole sheet applies whatever
// they are.
class StyleSheetSkinEngine final : public SkinEngine
{
public:
    void loadSkin(const QString &path, const QString &settingsName) override;
    int options() const override { return m_options; }
    void setOptions(int options) override { m_options = options; }
    void setFirstSwitch(bool on) override { m_firstSwitch = on; }
    void setSecondSwitch(bool on) override { m_secondSwitch = on; }
    void applyTo(QWidget &window) override;

private:
    QString m_sheet;
    bool m_loaded = false;
    int m_options = 0;
    bool m_firstSwitch = false;
    bool m_secondSwitch = false;
};

// The skin file beside the program, "x/o.cjs" in the program folder.
QString skinFilePath(const QString &programFolder);

// When the skin file stands beside the program: the window and its option buttons, check
// boxes, frames and labels take the button-face colour, then the engine loads the file and
// applies it to the window. Without the file nothing changes and the engine is not called.
// A failure of the engine ends it there (the colours stay); the caller's trap reports it.
void ApplySkin(QWidget &window, const QString &programFolder, SkinEngine &engine);
