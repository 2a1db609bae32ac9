/*
 * Stores each change to the output controls in the settings at once: the options, the folder text
 * and a folder picked by browsing. A failed store from a click or keystroke goes through
 * saveUntrapped, which reports it once per run of failures. Browsing and start-up restoring run
 * their steps as numbered lines of an ErrorTrap. Frame2's enabled state follows Option1 in both
 * paths.
 */
#include "output/outputlocation.h"

#include "platform/dialogs.h"
#include "platform/settings.h"
#include "util/errorreport.h"
#include "util/errortrap.h"
#include "util/failure.h"

namespace {

// Each location names a form and a handler for error reports.
const QString kBrowseLocation = reportLocation(QStringLiteral("Form2"), QStringLiteral("PushButton7_Click"));
const QString kOption1Location = reportLocation(QStringLiteral("Form1"), QStringLiteral("Option1_Click"));
const QString kOption2Location = reportLocation(QStringLiteral("Form1"), QStringLiteral("Option2_Click"));
const QString kTextLocation = reportLocation(QStringLiteral("Form1"), QStringLiteral("Text1_Change"));

} // namespace

OutputLocation::OutputLocation(OutputLocationView &view, Settings &settings, Dialogs &dialogs, QChar separator)
    : m_view(view), m_settings(settings), m_dialogs(dialogs), m_separator(separator)
{
}

// These handlers run at every keystroke and click and have no trap of their own. A store that
// cannot be written is reported once, not at every keystroke, and again only after it worked.
template<class Save>
void OutputLocation::saveUntrapped(const QString &location, Save &&save)
{
    try {
        save();
        // A success clears the flag, so the next failure is reported again.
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
        m_settings.SaveTruth(SettingKey::Option1, m_view.option1Checked());
        m_settings.SaveTruth(SettingKey::Option2, m_view.option2Checked());
    });
    // Frame2 follows Option1 even when the store failed, since the control has already changed.
    m_view.setFrame2Enabled(m_view.option1Checked());
}

void OutputLocation::Option1_Click()
{
    saveOptions(kOption1Location);
}

void OutputLocation::Option2_Click()
{
    saveOptions(kOption2Location);
}

void OutputLocation::Text1_Change()
{
    // The whole text is saved on each change, not only the typed part.
    saveUntrapped(kTextLocation, [&] { m_settings.SaveSetting(SettingKey::OutputFolder, m_view.text1()); });
}

void OutputLocation::PushButton7_Click()
{
    static const QString prompt = QStringLiteral("Please select folder:");
    ErrorTrap trap(m_dialogs, kBrowseLocation);
    QString chosen;
    trap.line(100, [&] {
        const QString lastFolderDot = m_settings.GetSetting(SettingKey::LastFolderDot);
        chosen = m_dialogs.pickFolder(prompt, lastFolderDot);
    });
    // An empty choice leaves both the folder and LastFolderDot as they were.
    if (trap.test(102, [&] { return chosen.isEmpty(); }))
        return;
    // LastFolderDot keeps the folder without the separator added below.
    trap.line(104, [&] { m_settings.SaveSetting(SettingKey::LastFolderDot, chosen); });
    // With separator '/', "/data/out" becomes "/data/out/", while "/data/out/" is kept. By the
    // view's rule, setText1 then runs Text1_Change, and that stores the folder.
    if (trap.test(104, [&] { return !chosen.endsWith(m_separator); }))
        trap.line(106, [&] { m_view.setText1(chosen + m_separator); });
    else
        trap.line(108, [&] { m_view.setText1(chosen); });
}

void RestoreOutputLocation(ErrorTrap &trap, OutputLocationView &view, const Settings &settings)
{
    trap.line(136, [&] { view.setText1(settings.GetSetting(SettingKey::OutputFolder)); });
    trap.line(138, [&] { view.setOption1Checked(settings.GetTruth(SettingKey::Option1)); });
    trap.line(140, [&] { view.setOption2Checked(settings.GetTruth(SettingKey::Option2)); });
    // Frame2 is set in both branches because unchecking an option runs no handler that would set
    // it.
    if (trap.test(142, [&] { return view.option1Checked(); }))
        trap.line(144, [&] { view.setFrame2Enabled(true); });
    else
        trap.line(146, [&] { view.setFrame2Enabled(false); });
}
