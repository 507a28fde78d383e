#pragma once

#include "settings/panes/AboutActions.h"
#include "settings/panes/DesktopKeyboardSettings.h"

#include <QStringList>

#include <functional>
#include <optional>

namespace sw {

class ArchiveActions;
class ClipboardManager;
class Clock;
class KeyboardLayout;
class PinboardManager;
class Scheduler;
class SettingsManager;
class SyncStatusSource;
class TransferPanels;
class Workspace;

// What the settings panes are built with. The references outlive every pane; a null pointer
// leaves out what needs it (the sync group without a sync source, the counts without managers)
// or makes its row report that it is not available.
struct SettingsPaneServices
{
    SettingsManager &settings;
    Scheduler &scheduler;
    const Clock &clock;
    ClipboardManager *clipboardManager = nullptr;
    PinboardManager *pinboardManager = nullptr;
    // Null: the recorders tell keys by their Qt key alone.
    const KeyboardLayout *keyboardLayout = nullptr;
    // Opens the feedback mail.
    Workspace *workspace = nullptr;
    ArchiveActions *archive = nullptr;
    SyncStatusSource *sync = nullptr;
    // Null: the desktop's file dialogs.
    TransferPanels *panels = nullptr;
    AboutActions about = {};
    // Where installed applications are looked for; empty: the XDG application folders.
    QStringList applicationDirectories = {};
    // The desktop's keyboard-shortcut settings; empty: looked up for this session.
    std::function<KeyboardSettingsLookup()> keyboardSettings = {};
    // Starts a program with its arguments, never through a shell; false when it did not start.
    // Empty: a detached process.
    std::function<bool(const QString &program, const QStringList &arguments)> startProgram = {};
};

} // namespace sw
