#pragma once

#include "util/paths.h"

#include <QChar>
#include <QString>

class Dialogs;
class ErrorTrap;
class Settings;

// The window's controls that hold the output choice: Option1 "Save results to this folder:",
// Option2 "Save results in folder of original file", Frame2 holding Text1 (the folder) and
// PushButton7 (the browse button).
//
// The setters act as the user would, and the window runs the handlers from the controls' own
// change signals: a text in Text1 that differs from the present one runs Text1_Change; an
// option that becomes chosen unchooses the other and runs its click handler; unchoosing an
// option runs nothing and may leave neither chosen.
class OutputLocationView
{
public:
    virtual ~OutputLocationView() = default;

    virtual bool option1Checked() const = 0;
    virtual bool option2Checked() const = 0;
    virtual void setOption1Checked(bool checked) = 0;
    virtual void setOption2Checked(bool checked) = 0;
    virtual void setFrame2Enabled(bool enabled) = 0;
    virtual QString text1() const = 0;
    virtual void setText1(const QString &text) = 0;
};

// The handlers of the output-location controls. Each stores its change at once; Frame2 is
// enabled exactly when Option1 is chosen.
class OutputLocation final
{
public:
    OutputLocation(OutputLocationView &view, Settings &settings, Dialogs &dialogs,
                   QChar separator = nativeSeparator());

    OutputLocation(const OutputLocation &) = delete;
    OutputLocation &operator=(const OutputLocation &) = delete;

    void Option1_Click();
    void Option2_Click();
    void Text1_Change();
    // Browse for the output folder, starting where this button chose last.
    void PushButton7_Click();

private:
    void saveOptions(const QString &location);
    template<class Save>
    void saveUntrapped(const QString &location, Save &&save);

    OutputLocationView &m_view;
    Settings &m_settings;
    Dialogs &m_dialogs;
    QChar m_separator;
    bool m_storeFailing = false;
};

// Start-up's restoring of the output folder and option from the settings, as numbered lines of
// the start-up's own trap (136 to 146): a stored option that is no truth value is reported and
// the option keeps its state; Frame2 is set in every case.
void RestoreOutputLocation(ErrorTrap &trap, OutputLocationView &view, const Settings &settings);
