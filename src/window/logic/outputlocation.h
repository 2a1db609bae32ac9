#pragma once

#include "util/paths.h"

#include <QChar>
#include <QString>

namespace brevanta {
class Settings;
} // namespace brevanta

namespace brevanta::window {

class Dialogs;
class ErrorTrap;

// The window's controls that hold the output choice: the option "Save results to this folder:",
// the option "Save results in folder of original file", and the group holding the folder's
// text box and the browse button.
//
// The setters act as the user would, and the window runs the handlers from the controls' own
// change signals: a folder text that differs from the present one runs onOutputFolderEdited; an
// option that becomes chosen unchooses the other and runs its click handler; unchoosing an
// option runs nothing and may leave neither chosen.
class OutputLocationView
{
public:
    virtual ~OutputLocationView() = default;

    virtual bool saveIntoFolder() const = 0;
    virtual bool saveBesideSource() const = 0;
    virtual void setSaveIntoFolder(bool checked) = 0;
    virtual void setSaveBesideSource(bool checked) = 0;
    virtual void setOutputFolderEnabled(bool enabled) = 0;
    virtual QString outputFolder() const = 0;
    virtual void setOutputFolder(const QString &text) = 0;
};

// The handlers of the output-location controls. Each stores its change at once; the folder's
// group is enabled exactly when "Save results to this folder:" is chosen.
class OutputLocation final
{
public:
    OutputLocation(OutputLocationView &view, Settings &settings, Dialogs &dialogs, QChar separator = nativeSeparator());

    OutputLocation(const OutputLocation &) = delete;
    OutputLocation &operator=(const OutputLocation &) = delete;

    void onSaveIntoFolderChosen();
    void onSaveBesideSourceChosen();
    void onOutputFolderEdited();
    // Browse for the output folder, starting where this button chose last.
    void onBrowseClicked();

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
// the option keeps its state; the folder's group is set in every case.
void restoreOutputLocation(ErrorTrap &trap, OutputLocationView &view, const Settings &settings);

} // namespace brevanta::window
