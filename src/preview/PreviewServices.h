#pragma once

#include <QRect>
#include <QStringList>

#include <functional>

namespace sw {

class ClipboardManager;
class ImageStore;
class LinkImageStore;
class PinboardManager;
class QuickActions;
class RTFStore;
class Scheduler;
class SettingsManager;
class WindowServices;
class Workspace;
struct ClipboardItem;

// What the preview and the editor work with; all outlive the windows. Null pointers leave their
// part out (no pinboard menu, no quick actions, no pictures).
struct PreviewServices
{
    ClipboardManager &clipboardManager;
    Scheduler &scheduler;
    PinboardManager *pinboardManager = nullptr;
    SettingsManager *settings = nullptr;
    const ImageStore *imageStore = nullptr;
    const RTFStore *rtfStore = nullptr;
    const LinkImageStore *linkImageStore = nullptr;
    Workspace *workspace = nullptr;
    QuickActions *quickActions = nullptr;
    // Null: web pages show without the OpenGL window preparation (which only a real display has).
    const WindowServices *windows = nullptr;
    // Shows files selected together in the file manager; FileSelectionReveal on the session bus
    // when left empty.
    std::function<void(const QStringList &paths)> revealFiles = {};
};

// What the preview asks of the shell. Every callback may be left empty.
struct PreviewCallbacks
{
    // Close the preview (its close button).
    std::function<void()> onDismiss;
    // Open the rich-text editor for a text or link item in this frame.
    std::function<void(const ClipboardItem &, const QRect &)> onOpenEditor;
    // Open the image editor for an image item.
    std::function<void(const ClipboardItem &)> onOpenImageEditor;
    // Hide the drawer without pasting (which closes the preview too).
    std::function<void()> onCloseAll;
};

} // namespace sw
