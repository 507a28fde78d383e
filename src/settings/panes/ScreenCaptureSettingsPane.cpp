/*
 * Builds two boxes: a toggle bound to the stored auto-copy setting, and a row whose button opens
 * the desktop's keyboard settings. A press runs openKeyboardSettings(), which looks up the command
 * for this desktop and then starts it; a callback in the services can replace either step. Each
 * outcome ends in the row's subtitle: the advice after a successful start, otherwise one of three
 * reasons, which is also announced.
 */
#include "settings/panes/ScreenCaptureSettingsPane.h"

#include "core/SettingsManager.h"
#include "settings/panes/SettingsButtonRow.h"
#include "settings/panes/SettingsGroupBox.h"
#include "settings/panes/SettingsToggleRow.h"
#include "ui/Announcer.h"

#include <QProcess>

namespace sw {

// Serves as the row's first subtitle and is put back after a successful start, which clears the
// reason left by an earlier failure.
QString ScreenCaptureSettingsPane::adviceText()
{
    return QStringLiteral("Your desktop may use these for its own screenshots. Turn them off in "
                          "its keyboard settings, or pick different keys in Shortcuts.");
}

// Used when the lookup yields neither a command nor the name of a missing program.
QString ScreenCaptureSettingsPane::unknownSettingsText()
{
    return QStringLiteral("Stashwell doesn\u2019t know this desktop\u2019s keyboard settings. "
                          "Look for them in its settings, or pick different keys in Shortcuts.");
}

// The desktop's name opens the sentence and takes the possessive, so it has to be a display name
// rather than an identifier.
QString ScreenCaptureSettingsPane::missingProgramText(const QString &desktop,
                                                      const QString &program)
{
    return desktop + QStringLiteral("\u2019s keyboard settings need ") + program +
           QStringLiteral(", which isn\u2019t installed. Install it, or pick different keys in "
                          "Shortcuts.");
}

QString ScreenCaptureSettingsPane::failedStartText()
{
    return QStringLiteral("The desktop\u2019s keyboard settings didn\u2019t open. Look for them "
                          "in its settings, or pick different keys in Shortcuts.");
}

// The services are kept in a member because the button uses their callbacks long after
// construction. The keyboard row is made without a parent; addRow() hands it to the group box.
ScreenCaptureSettingsPane::ScreenCaptureSettingsPane(const SettingsPaneServices &services,
                                                     QWidget *parent)
    : SettingsPane(QStringLiteral("Screen Capture"), parent)
    , m_services(services)
    , m_keyboardRow(new SettingsButtonRow(QStringLiteral("Using \u2318\u21E73 and \u2318\u21E74"),
                                          adviceText(), QStringLiteral("Open"),
                                          CommandKeyRole::GlobalHotKey))
    , m_announcer(new Announcer(this))
{
    auto *after = new SettingsGroupBox(QStringLiteral("After Capture"));
    auto *autoCopy = new SettingsToggleRow(
        QStringLiteral("Auto-copy to clipboard"),
        QStringLiteral("Automatically copy screenshots to the clipboard"), services.scheduler);
    // Getter, setter and change signal must belong to the same setting, or the toggle would show
    // one value and store another.
    autoCopy->bind(services.settings, &SettingsManager::screenshotAutoCopy,
                   &SettingsManager::setScreenshotAutoCopy,
                   &SettingsManager::screenshotAutoCopyChanged);
    after->addRow(autoCopy);
    addElement(after);

    auto *system = new SettingsGroupBox(QStringLiteral("Desktop Shortcuts"));
    system->addRow(m_keyboardRow);
    addElement(system);
    connect(m_keyboardRow, &SettingsButtonRow::clicked, this,
            &ScreenCaptureSettingsPane::openKeyboardSettings);
}

void ScreenCaptureSettingsPane::openKeyboardSettings()
{
    // Looked up at each press, not once in the constructor, so the answer may differ while the
    // pane stays open.
    const KeyboardSettingsLookup lookup =
        m_services.keyboardSettings ? m_services.keyboardSettings() : currentKeyboardSettings();
    const std::optional<KeyboardSettingsCommand> &command = lookup.command;
    const auto tell = [this](const QString &why) {
        m_keyboardRow->setSubtitle(why);
        m_announcer->announce(why);
    };
    if (!command) {
        // A desktop we know whose settings program is missing is not an unknown desktop.
        tell(lookup.missingProgram.isEmpty()
                 ? unknownSettingsText()
                 : missingProgramText(lookup.desktopName, lookup.missingProgram));
        // Without this return the empty optional would be dereferenced below.
        return;
    }
    // A detached program keeps running after this process ends. True means only that it was
    // started, not that its window appeared.
    const bool started = m_services.startProgram
                             ? m_services.startProgram(command->program, command->arguments)
                             : QProcess::startDetached(command->program, command->arguments);
    // Started, the settings window takes the focus and says itself.
    if (started)
        m_keyboardRow->setSubtitle(adviceText());
    else
        tell(failedStartText());
}

} // namespace sw
