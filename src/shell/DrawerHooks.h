#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

class QScreen;

namespace sw {

class ActiveWindow;
class ClipboardManager;
class ContentPanel;
class Clock;
class KeyboardLayout;
class PinboardManager;
class Scheduler;
class SettingsManager;
class Workspace;

// The windows of the program that may take the focus or a click without closing the drawer.
struct DrawerCompanions
{
    QPointer<QWidget> pasteStack;
    QPointer<QWidget> preview;
    QPointer<QWidget> settings;
    QList<QPointer<QWidget>> richTextEditors;
    QList<QPointer<QWidget>> imageEditors;
    QList<QPointer<QWidget>> floatingOverlays;
};

// What the drawer needs from the rest of the program. Every hook may be left empty.
struct DrawerHooks
{
    // The first-run guide is showing: the history shortcut also reaches it.
    std::function<bool()> isWelcomeVisible;
    // Sync is running: asks it for remote changes (not awaited).
    std::function<void()> fetchRemoteChanges;
    std::function<DrawerCompanions()> companions;
    // The preview of an item.
    std::function<bool()> isPreviewVisible;
    std::function<bool()> isPreviewEditing;
    std::function<void()> cancelPreviewEditing;
    std::function<void()> closePreview;
    // Opens the rich-text editor for the selected item (the end of holding Space).
    std::function<void()> editSelectedItem;
    // The system sharing picker of the preview is open.
    std::function<bool()> isSharingPickerOpen;
    // Posts Ctrl+V into the focused application.
    std::function<void()> simulatePaste;
    // Builds the drawer's root view for a new panel; the placeholder stays without it.
    std::function<QWidget *(ContentPanel &)> makeContent;
    // The screen the drawer opens on; by default the one under the pointer, else the primary.
    std::function<QScreen *()> screen;
};

struct DrawerServices
{
    Scheduler &scheduler;
    const Clock &clock;
    SettingsManager &settings;
    // The history, made on first use by its owner.
    std::function<ClipboardManager &()> clipboardManager;
    PinboardManager *pinboardManager = nullptr;
    // Null: nothing to give the focus back to (tests without a display).
    ActiveWindow *activeWindow = nullptr;
    // Null: the paste target has no name.
    Workspace *workspace = nullptr;
    // Null: keys are recognised by their Qt key alone.
    const KeyboardLayout *keyboardLayout = nullptr;
};

} // namespace sw
