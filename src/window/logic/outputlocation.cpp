/*
 * Handles the output-location controls. Each option click and each folder edit writes the view's
 * new state to Settings at once through saveUntrapped, which reports a failing store only once
 * until a save works again. The browse button picks a folder under an ErrorTrap and writes it into
 * the view's folder text. restoreOutputLocation loads the same settings at start-up and sets
 * whether the folder group is enabled.
 */
#include "logic/outputlocation.h"

#include "logic/dialogs.h"
#include "logic/errorreport.h"
#include "logic/errortrap.h"
#include "platform/settings.h"
#include "util/failure.h"

namespace brevanta::window {

namespace {

const QString kBrowseLocation = reportLocation(QStringLiteral("Form2"), QStringLiteral("PushButton7_Click"));
const QString kSaveIntoFolderLocation = reportLocation(QStringLiteral("Form1"), QStringLiteral("Option1_Click"));
const QString kSaveBesideSourceLocation = reportLocation(QStringLiteral("Form1"), QStringLiteral("Option2_Click"));
const QString kTextLocation = reportLocation(QStringLiteral("Form1"), QStringLiteral("Text1_Change"));

} // namespace

OutputLocation::OutputLocation(OutputLocationView &view, Settings &settings, Dialogs &dialogs, QChar separator)
    : m_view(view), m_settings(settings), m_dialogs(dialogs), m_separator(separator)
{}

// These handlers run at every keystroke and click and have no trap of their own. A store that
// cannot be written is reported once, not at every keystroke, and again only after it worked.
template<class Save>
void OutputLocation::saveUntrapped(const QString &location, Save &&save)
{
    try {
        save();
        // A save that works clears the flag, so the next failure is reported again.
        m_storeFailing = false;
    } catch (const Failure &failure) {
        if (!m_storeFailing)
            m_dialogs.reportErrorWithDetails(failure.description(), location, 0, failure.details());
        m_storeFailing = true;
    }
}

void OutputLocation::saveOptions(const QString &location)
{
    saveUntrapped(location, [&] {
        // Both options are stored on either click, since choosing one unchooses the other.
        m_settings.saveTruth(SettingKey::SaveIntoFolder, m_view.saveIntoFolder());
        m_settings.saveTruth(SettingKey::SaveBesideSource, m_view.saveBesideSource());
    });
    // The group follows the live option even when the store failed.
    m_view.setOutputFolderEnabled(m_view.saveIntoFolder());
}

void OutputLocation::onSaveIntoFolderChosen()
{
    saveOptions(kSaveIntoFolderLocation);
}

void OutputLocation::onSaveBesideSourceChosen()
{
    saveOptions(kSaveBesideSourceLocation);
}

void OutputLocation::onOutputFolderEdited()
{
    saveUntrapped(kTextLocation, [&] { m_settings.saveSetting(SettingKey::OutputFolder, m_view.outputFolder()); });
}

void OutputLocation::onBrowseClicked()
{
    static const QString prompt = QStringLiteral("Please select folder:");
    ErrorTrap trap(m_dialogs, kBrowseLocation);
    QString chosen;
    trap.line(100, [&] {
        const QString lastFolderDot = m_settings.getSetting(SettingKey::LastFolderDot);
        // The dialog starts where the last browse choice was saved.
        chosen = m_dialogs.pickFolder(prompt, lastFolderDot);
    });
    // An empty choice, such as a cancelled dialog, leaves the folder text and the stored folder as
    // they were.
    if (trap.test(102, [&] { return chosen.isEmpty(); }))
        return;
    trap.line(104, [&] { m_settings.saveSetting(SettingKey::LastFolderDot, chosen); });
    // The stored folder keeps the dialog's form, while the text box always ends with the
    // separator: "/data/out" becomes "/data/out/".
    if (trap.test(104, [&] { return !chosen.endsWith(m_separator); }))
        trap.line(106, [&] { m_view.setOutputFolder(chosen + m_separator); });
    else
        trap.line(108, [&] { m_view.setOutputFolder(chosen); });
}

void restoreOutputLocation(ErrorTrap &trap, OutputLocationView &view, const Settings &settings)
{
    trap.line(136, [&] { view.setOutputFolder(settings.getSetting(SettingKey::OutputFolder)); });
    trap.line(138, [&] { view.setSaveIntoFolder(settings.getTruth(SettingKey::SaveIntoFolder)); });
    trap.line(140, [&] { view.setSaveBesideSource(settings.getTruth(SettingKey::SaveBesideSource)); });
    if (trap.test(142, [&] { return view.saveIntoFolder(); }))
        trap.line(144, [&] { view.setOutputFolderEnabled(true); });
    else
        trap.line(146, [&] { view.setOutputFolderEnabled(false); });
}

} // namespace brevanta::window
